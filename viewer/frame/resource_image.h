#pragma once
// Pictures of the resource module by name: the arrow faces and the other
// small pictures of the viewer's popups (type "PIC"), and its cursors.

#include <optional>
#include <string>

#include <QCursor>
#include <QImage>

namespace LM {

// The picture `name` of resource type `type`, or a null image when the
// module has no such picture or its bytes do not decode.
QImage LoadResourceImage(const std::wstring& name, const std::wstring& type);
// The same, for callers that draw into or read pixels of the picture: the
// result is 32-bit premultiplied.
QImage LoadResourceBitmap(const std::wstring& name, const std::wstring& type);
// Cursor `id` of the module with its hot spot, or nothing when the module
// has no such cursor or its picture does not decode.
std::optional<QCursor> LoadResourceCursor(int id);

}  // namespace LM
