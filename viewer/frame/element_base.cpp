/*
 * Stores an element's name, taken by value and moved in, together with its rectangle.
 */
#include "viewer/frame/element_base.h"

#include <utility>

namespace LM {

ElementBase::ElementBase(std::wstring name, const QRect& rect)
    : name_(std::move(name)), rect_(rect) {}

}  // namespace LM
