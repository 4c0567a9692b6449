/*
 * Declares the log settings dialog, with its controls as public members. It keeps a reference to
 * the window face whose state it reads on every show and writes on OK, so that face must outlive
 * it.
 */
#pragma once
// "Protokoll Einstellungen": file name, columns, mode and separator of the measurement log.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TWindowFace;
class TRadioGroup;

class TDlgProtokoll : public QDialog {
    Q_OBJECT
public:
    explicit TDlgProtokoll(TWindowFace& form);

    void SetLanguage(int language);
    void FormShow();
    void Button1Click();
    void Button2Click();

    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    TRadioGroup* RadioGroup2;
    TRadioGroup* RadioGroup1;
    QPushButton* Button2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TWindowFace& fForm;
};
