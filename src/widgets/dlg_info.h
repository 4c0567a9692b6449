#pragma once
// The information window ("Über..."): the maker's logo, address and links. A branding file
// "Info.ini" beside the program replaces the logo and the seven address lines.

#include <QDialog>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;
struct AppState;

class TDlgInfo : public QDialog {
    Q_OBJECT
public:
    TDlgInfo(const AppState& state, QWidget* parent = nullptr);

    // Starts the opener for a link; RunProgram unless a test replaces it.
    std::function<bool(const QString& program, const QStringList& arguments, bool wait)> Run;

    void SetLanguage(int language);
    void FormShow();
    // The e-mail and web links, opened with the desktop's opener ("Explorer").
    void Label6Click();
    void Label7Click();

    QLabel* Image1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const AppState& fState;
};
