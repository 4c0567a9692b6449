#pragma once
// The main window: frame, settings page, menu and actions, start-up and shut-down, and the
// error reporting that every device operation uses.

#include "store/app_state.h"
#include "store/catalogs.h"
#include "store/report.h"
#include "ui/window_face.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QPair>
#include <QStringList>
#include <QVector>
#include <memory>

class IPrompts;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class TPanel;
class TRadioGroup;
class TSavePos;
class TCOMPort;
class TConnection;
class TTransfer;
class TOPTFamily;
class TFileDialogSetup;
class TCOILFamily;
class TPYRFamily;
class TSPOTFamily;
class TDlgKeyboard;
class TVersionLabel;
class TDisplayLoop;
class TLineDiagnostics;

class TMainForm : public QMainWindow, public TWindowFace {
    Q_OBJECT
public:
    // arguments: the command-line arguments after the program name, our own "--" options
    // already taken out.
    explicit TMainForm(const QStringList& arguments = QStringList(), QWidget* parent = nullptr);
    ~TMainForm() override;

    // Modal questions and file dialogs; tests install their own.
    void SetPrompts(IPrompts* prompts);

    QStringList ActionNames() const { return fActionOrder; }

    // Handlers.
    void FormShow();
    void FormClose();
    void AcCloseExecute();
    void AcSetColorsExecute();
    void MeldungenDblClick();
    void RadioGroup1Click();
    // The window's texts in language 1 (German) or 2 (English); other values change nothing.
    void SetLanguage(int language);

    // Parameter files: the last file saved or loaded, proposed by both dialogs.
    QString ParameterFileName;
    void AcSaveParameterExecute();
    void AcLoadParameterExecute();
    // The load without its dialog: the file's values into the pages (the compare dialog).
    void LoadParameterFile(const QString& name);
    // Information window, modal.
    void AcInfoExecute();
    // The on-screen keypad. sender: the edit field clicked into (the keypad writes into it),
    // or null. Only while the option is on.
    void AcShowKeyboardExecute(QObject* sender);
    void CheckBox14Click(bool checked);
    // The open keypad window, or null.
    TDlgKeyboard* DlgKeyboard() const;
    // The edit fields whose click opens the keypad (those that exist at a time are used).
    static const QStringList& KeyboardEditNames();
    void AcRefreshButtonsExecute();

    // Navigation and device pages.
    void AcChangeDeviceExecute();
    void AcLeaveAllExecute();
    void AcSetPanelExecute(TPanel* sender);
    void AcResetPanelExecute(TPanel* sender);
    void PanelClick(TPanel* panel);
    void PanelMouseEnter(TPanel* panel);
    void PanelMouseLeave(TPanel* panel);
    // The page a navigation panel opens, -1 for none (Panel8 and Panel9 never have one).
    int PageOfPanel(const TPanel* panel) const;
    QString HelpFile() const { return fHelpFile; }
    int HelpContext() const;
    // F1: the help file beside the program, opened with the desktop's opener.
    void ShowHelp();

Q_SIGNALS:
    // Every ReportError, after it was shown (for logs and tests).
    void errorReported(int code, const QString& detail);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The main window itself or a non-modal window it owns (its input waits while the port is busy).
    bool OwnNonModalWindow(const QWidget* top) const;

private:
    void BuildFrame();
    void BuildNavigation();
    void ApplyCOILVariant();
    void ApplyPYRVariant();
    void BuildPages();
    void BuildSettingsPage();
    void BuildActions();
    void BuildMenu();
    void ApplyServiceMode();
    void ReadBranding();
    void RunStartup();
    void WriteSettings();
    // Shows the first settings-file failure once per window (error box with name and reason).
    void TellSettingsFailure();
    QAction* AddAction(const QString& name, const QString& category, const QString& caption = QString());

    QStringList fArguments;
    std::unique_ptr<IPrompts> fOwnPrompts;
    bool fClosed = false;
    bool fStarting = false;         // inside the start-up sequence
    bool fStarted = false;          // the start-up sequence has read the settings
    bool fCloseRequested = false;   // a close arrived during start-up
    bool fSettingsFailureShown = false;
    QString fHelpFile;

    QStringList fActionOrder;

public:
    // Controls, named as everywhere in the program.
    TSavePos* SavePos1 = nullptr;
    TOPTFamily* OPTFamily = nullptr;
    TFileDialogSetup* OpenDialog1 = nullptr;
    TFileDialogSetup* SaveDialog1 = nullptr;
    TCOILFamily* COILFamily = nullptr;
    TPYRFamily* PYRFamily = nullptr;
    TSPOTFamily* SPOTFamily = nullptr;
    // Health counters of COMPort1, the health line and the traffic window.
    TLineDiagnostics* LineDiagnostics = nullptr;
    QWidget* TopPanel = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label48 = nullptr;
    TVersionLabel* VersionLabel1 = nullptr;
    QLabel* Image8 = nullptr;
    QWidget* LeftPanel = nullptr;
    QVBoxLayout* LeftPanelLayout = nullptr;
    TPanel* Panel3 = nullptr;
    TPanel* Panel4 = nullptr;
    TPanel* Panel6 = nullptr;
    TPanel* Panel7 = nullptr;
    TPanel* Panel10 = nullptr;
    TPanel* Panel8 = nullptr;
    TPanel* Panel9 = nullptr;
    int PageOfPanel4 = -1, PageOfPanel6 = -1, PageOfPanel7 = -1, PageOfPanel10 = -1;
    QStackedWidget* PageControl = nullptr;
    QWidget* Einstellungen0 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    TRadioGroup* RadioGroup1 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox14 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button20 = nullptr;
    QPushButton* Button21 = nullptr;
    QPushButton* Button25 = nullptr;
    QPushButton* Button46 = nullptr;
    QGroupBox* GroupBox13 = nullptr;
    QGroupBox* GroupBox14 = nullptr;
};
