#pragma once
// The one palette and the stroke widths every drawn picture takes its look
// from, so a change of tone reaches the whole suite at once. Widths are in
// pixels at 1x; 2x pictures are the same paths drawn at twice the scale.

#include <QColor>

namespace LM::art {

// Surfaces: flat light neutral greys.
inline const QColor kViewBackground{238, 238, 238};  // the image view's background
inline const QColor kSurface{255, 255, 255};
inline const QColor kSurfaceAlt{247, 247, 247};
inline const QColor kBorder{214, 214, 214};
inline const QColor kBorderStrong{176, 176, 176};
inline const QColor kHoverFill{0, 0, 0, 18};
inline const QColor kPushedFill{0, 0, 0, 38};

// Glyphs on light surfaces.
inline const QColor kGlyph{88, 88, 88};
inline const QColor kGlyphStrong{40, 40, 40};
inline const QColor kGlyphDisabled{190, 190, 190};
inline const QColor kGlyphSoft{200, 200, 200};

// The one accent, with its hover (lighter) and pushed (darker) tones.
inline const QColor kAccent{30, 136, 229};
inline const QColor kAccentHover{77, 163, 240};
inline const QColor kAccentPushed{21, 101, 176};
inline const QColor kAccentTint{30, 136, 229, 36};

// Warnings and destructive actions.
inline const QColor kDanger{226, 52, 52};
inline const QColor kDangerPushed{178, 36, 36};

// Popups that float over a picture: dark and translucent so any picture
// shows through a little and the white glyph stays readable.
inline const QColor kOverlay{28, 28, 28, 190};
inline const QColor kOverlayHover{255, 255, 255, 44};
inline const QColor kOverlayPushed{255, 255, 255, 26};
inline const QColor kOverlayGlyph{242, 242, 242};
inline const QColor kOverlayGlyphDisabled{242, 242, 242, 90};

// Stroke widths at 1x.
inline constexpr double kStrokeThin = 1.5;     // caption glyphs, borders of small controls
inline constexpr double kStrokeRegular = 2.0;  // tool glyphs, icons
inline constexpr double kStrokeBold = 3.0;     // large popup glyphs (72 px arrows)
inline constexpr double kCornerRadius = 4.0;   // buttons and fields
inline constexpr double kPopupRadius = 6.0;    // popups and bars

// The four state frames of a button picture, side by side in this order.
enum class State { Normal = 0, Hover = 1, Pushed = 2, Disabled = 3 };

inline State StateOf(int frame) { return static_cast<State>(frame & 3); }

}  // namespace LM::art
