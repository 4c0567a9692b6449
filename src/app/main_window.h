#pragma once
// The main window: frame, settings page, menu and actions, start-up and shut-down, and the
// error reporting that every device operation uses.

#include "store/app_state.h"
#include "store/catalogs.h"
#include "store/report.h"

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

class TMainForm : public QMainWindow, public IReporter {
    Q_OBJECT
public:
    // arguments: the command-line arguments after the program name, our own "--" options
    // already taken out.
    explicit TMainForm(const QStringList& arguments = QStringList(), QWidget* parent = nullptr);
    ~TMainForm() override;

    AppState& State() { return fState; }
    const AppState& State() const { return fState; }

    // Modal questions and file dialogs; tests install their own.
    void SetPrompts(IPrompts* prompts);
    IPrompts& Prompts() { return *fPrompts; }

    // IReporter
    void ReportError(int code, const QString& detail = QString()) override;
    void ClearMeldungen() override;
    // An error that must not vanish with the next ClearMeldungen (a failure during a
    // measurement whose ticks clear the panel): the panel returns to it until the user
    // double-clicks the panel or DismissLastingError() runs.
    void ReportLastingError(int code, const QString& detail = QString());
    void DismissLastingError();
    QString LastingError() const { return fLastingError; }
    // Shows the reports of one operation together, as ReportError shows one: each code's
    // text once with all its details. Nothing is reported anew.
    void ShowReports(const QVector<QPair<int, QString>>& reports);
    int CheckEdit(const QString& aInfo, const QString& aValue, int aMin, int aMax);
    QString CatalogText(int index) const;
    // Null before start-up and after shut-down.
    TDlgErrors* DlgErrors() const { return fDlgErrors.get(); }
    TDlgTranslation* DlgTranslation() const { return fDlgTranslation.get(); }

    QAction* Action(const QString& name) const { return fActions.value(name); }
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
    void AcHideKeyboardExecute();
    void CheckBox14Click(bool checked);
    // The open keypad window, or null.
    TDlgKeyboard* DlgKeyboard() const;
    // The edit fields whose click opens the keypad (those that exist at a time are used).
    static const QStringList& KeyboardEditNames();
    // Live display (the loop does the work). MessungStart: false when it did not start.
    bool MessungStart();
    // The stop buttons: clears the running flag; the display loop stops at its next tick.
    void MessungStop();
    // Every device operation first calls this: a measurement that holds the port is ended
    // now (the stop command of its family, port and log closed). Nothing while idle.
    void FinishMeasurement();
    void AcRefreshButtonsExecute();

    // Navigation and device pages.
    static constexpr int PageCount = 17;
    void AcChangeDeviceExecute();
    void AcLeaveAllExecute();
    void AcSetPanelExecute(TPanel* sender);
    void AcResetPanelExecute(TPanel* sender);
    void PanelClick(TPanel* panel);
    void PanelMouseEnter(TPanel* panel);
    void PanelMouseLeave(TPanel* panel);
    // The page a navigation panel opens, -1 for none (Panel8 and Panel9 never have one).
    int PageOfPanel(const TPanel* panel) const;
    void SetPageOfPanel5(int page) { PageOfPanel5 = page; }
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
    void SetMeldungen(const QString& text, uint32_t background, uint32_t textColor);
    QString fLastingError;
    QAction* AddAction(const QString& name, const QString& category, const QString& caption = QString());
    QCheckBox* NewCheckBox(const QString& name, const QString& caption, QWidget* parent);
    QPushButton* NewButton(const QString& name, const QString& caption, QWidget* parent);

    AppState fState;
    QStringList fArguments;
    std::unique_ptr<TDlgErrors> fDlgErrors;
    std::unique_ptr<TDlgTranslation> fDlgTranslation;
    std::unique_ptr<IPrompts> fOwnPrompts;
    IPrompts* fPrompts = nullptr;
    bool fClosed = false;
    bool fStarting = false;         // inside the start-up sequence
    bool fStarted = false;          // the start-up sequence has read the settings
    bool fCloseRequested = false;   // a close arrived during start-up
    bool fSettingsFailureShown = false;
    QString fHelpFile;

    QPointer<TDlgKeyboard> fKeyboard;

    QHash<QString, QAction*> fActions;
    QStringList fActionOrder;

public:
    // Controls, named as everywhere in the program.
    TSavePos* SavePos1 = nullptr;
    TCOMPort* COMPort1 = nullptr;
    TConnection* Connection = nullptr;
    TTransfer* Transfer = nullptr;
    TOPTFamily* OPTFamily = nullptr;
    TFileDialogSetup* OpenDialog1 = nullptr;
    TFileDialogSetup* SaveDialog1 = nullptr;
    TCOILFamily* COILFamily = nullptr;
    TPYRFamily* PYRFamily = nullptr;
    TSPOTFamily* SPOTFamily = nullptr;
    TDisplayLoop* DisplayLoop = nullptr;
    // Health counters of COMPort1, the health line and the traffic window.
    TLineDiagnostics* LineDiagnostics = nullptr;
    QWidget* TopPanel = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label48 = nullptr;
    TVersionLabel* VersionLabel1 = nullptr;
    QLabel* Image8 = nullptr;
    TPanel* Meldungen = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QWidget* LeftPanel = nullptr;
    QVBoxLayout* LeftPanelLayout = nullptr;
    TPanel* Panel3 = nullptr;
    TPanel* Panel4 = nullptr;
    TPanel* Panel5 = nullptr;
    TPanel* Panel6 = nullptr;
    TPanel* Panel7 = nullptr;
    TPanel* Panel10 = nullptr;
    TPanel* Panel8 = nullptr;
    TPanel* Panel9 = nullptr;
    int PageOfPanel4 = -1, PageOfPanel5 = -1, PageOfPanel6 = -1, PageOfPanel7 = -1, PageOfPanel10 = -1;
    QStackedWidget* PageControl = nullptr;
    // Pages by index: 0 Einstellungen0, 1 OPT_BasisKonfig1, ... 16 SPOT_Analogausgang16.
    // Each lies in its own scroll box (PageScrollBoxes[i], named "ScrollBox<i+1>"), which is
    // the page control's entry; a family lays out its page directly on Pages[i].
    QWidget* Pages[PageCount] = {};
    QScrollArea* PageScrollBoxes[PageCount] = {};
    QWidget* Einstellungen0 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    TRadioGroup* RadioGroup1 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox14 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QCheckBox* CheckBox11 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button20 = nullptr;
    QPushButton* Button21 = nullptr;
    QPushButton* Button25 = nullptr;
    QPushButton* Button46 = nullptr;
    QGroupBox* GroupBox13 = nullptr;
    QGroupBox* GroupBox14 = nullptr;
    // Options of the OPT operating display. They are stored with the window's settings, so
    // they exist from the start; the operating page places them in its layout.
    TRadioGroup* RadioGroup2 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QCheckBox* CheckBox8 = nullptr;
    // The device-message list of the OPT operating page; null until that page exists.
    QPlainTextEdit* Memo1 = nullptr;
};
