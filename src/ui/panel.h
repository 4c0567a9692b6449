#pragma once
// A flat panel with a centred caption that reports clicks, double clicks and the mouse
// entering and leaving it: the navigation entries and the message panel. The caption is
// plain text (messages carry details from devices and files). A double click is one
// click followed by one double click: the release that ends it clicks no second time.

#include <QLabel>

class TPanel : public QLabel {
    Q_OBJECT
public:
    explicit TPanel(const QString& objectName, QWidget* parent = nullptr);
    // Background and text colour as 0x00BBGGRR values.
    void SetColors(uint32_t background, uint32_t text);
    uint32_t BackgroundColor() const { return fBack; }
    uint32_t TextColor() const { return fText; }

Q_SIGNALS:
    void clicked();
    void doubleClicked();
    void mouseEntered();
    void mouseLeft();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool fInDoubleClick = false;
    uint32_t fBack = 0xFFFFFF;
    uint32_t fText = 0;
};
