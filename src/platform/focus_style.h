#pragma once

#include <QProxyStyle>

namespace platform {

// The program's style: the one the desktop chose (Fusion where it has no
// theme of its own), but for the focused push button. Fusion outlines the
// focused button and the default one alike, so a keyboard user cannot tell
// which button Space presses from the one Return presses. Here the focused
// button, default or not, carries a ring of its own inside its frame, two
// pixels wide in the colour scheme's highlight colour (or its button text
// colour where the highlight would not stand out from the button), shown
// whether the focus came by keyboard or not; the default button keeps the
// style's own darker frame. Every other control is drawn as the style draws
// it.
class FocusStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over the style of that name (as QStyleFactory knows it).
    explicit FocusStyle(const QString& baseStyleName);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// Puts the application under FocusStyle over the style it has now.
void useFocusStyle();

} // namespace platform
