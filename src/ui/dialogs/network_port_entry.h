#pragma once
// The network row of the interface dialog: kind (serial device server or Modbus TCP
// gateway), host and port, composed into the port name "tcp://HOST:PORT" or
// "modbus-tcp://HOST:PORT". The names used last are remembered in the settings file.

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class TNetworkPortEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxRecent = 8;

    explicit TNetworkPortEntry(QWidget* parent = nullptr);

    // 1 German, 2 English, 3 Italian.
    void SetLanguage(uint8_t language);
    // Shows a network name in the fields; other names leave them as they are.
    void ShowName(const QString& name);
    // The name the fields make; empty while the host is empty.
    QString Name() const;

    // The network names used last, newest first, from "<component>_Recent".
    static QStringList Recent(const QString& component);
    // Puts a network name first in the list (other names are ignored).
    static void Remember(const QString& component, const QString& name);

    QLabel* Label1;          // "Netzwerk"
    QComboBox* ComboBoxNetKind;
    QLineEdit* EditHost;
    QSpinBox* SpinBoxNetPort;

Q_SIGNALS:
    // The user changed kind, host or port: the name to take over into the port field.
    void nameEdited(const QString& name);

private:
    bool fShowing = false;
};
