#include "ui/dialogs/network_port_entry.h"

#include "link/serial_io_tcp.h"
#include "store/settings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace {

constexpr int kDefaultPort = 502;

QString RecentKey(const QString& component)
{
    return component + QStringLiteral("_Recent");
}

}  // namespace

TNetworkPortEntry::TNetworkPortEntry(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("NetworkPortEntry"));
    Label1 = new QLabel(QStringLiteral("Netzwerk"), this);
    Label1->setObjectName(QStringLiteral("LabelNetwork"));
    ComboBoxNetKind = new QComboBox(this);
    ComboBoxNetKind->setObjectName(QStringLiteral("ComboBoxNetKind"));
    ComboBoxNetKind->addItem(QStringLiteral("tcp://"), QStringLiteral("tcp"));
    ComboBoxNetKind->addItem(QStringLiteral("modbus-tcp://"), QStringLiteral("modbus-tcp"));
    // Index 1 makes modbus-tcp the kind shown before any name is set.
    ComboBoxNetKind->setCurrentIndex(1);
    EditHost = new QLineEdit(this);
    EditHost->setObjectName(QStringLiteral("EditHost"));
    EditHost->setPlaceholderText(QStringLiteral("Host / IP"));
    // A name, an IPv4 address or an IPv6 address (brackets are added for the name).
    EditHost->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9_.:%-]*")), EditHost));
    SpinBoxNetPort = new QSpinBox(this);
    SpinBoxNetPort->setObjectName(QStringLiteral("SpinBoxNetPort"));
    // The range keeps port 0 out of the name; the spin box starts at the default 502.
    SpinBoxNetPort->setRange(1, 65535);
    SpinBoxNetPort->setValue(kDefaultPort);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Label1);
    row->addWidget(ComboBoxNetKind);
    row->addWidget(EditHost, 1);
    row->addWidget(new QLabel(QStringLiteral(":"), this));
    row->addWidget(SpinBoxNetPort);

    // An empty host yields no name (see Name), so nothing is reported until a host is typed.
    auto edited = [this] {
        if (!fShowing && !EditHost->text().isEmpty())
            Q_EMIT nameEdited(Name());
    };
    connect(ComboBoxNetKind, &QComboBox::currentIndexChanged, this, edited);
    connect(EditHost, &QLineEdit::textEdited, this, edited);
    connect(SpinBoxNetPort, &QSpinBox::valueChanged, this, edited);
}

void TNetworkPortEntry::SetLanguage(uint8_t language)
{
    static const char* const kLabel[] = {"Netzwerk", "Network", "Rete"};
    static const char* const kKinds[3][2] = {
        {"RTU über TCP (Geräteserver)", "Modbus TCP (Gateway)"},
        {"RTU over TCP (device server)", "Modbus TCP (gateway)"},
        {"RTU su TCP (device server)", "Modbus TCP (gateway)"},
    };
    // Any other value leaves the texts as they are; otherwise language - 1 picks the row, e.g. 2
    // gives "Network".
    if (language < 1 || language > 3)
        return;
    Label1->setText(QString::fromUtf8(kLabel[language - 1]));
    for (int i = 0; i < 2; ++i)
        ComboBoxNetKind->setItemData(i, QString::fromUtf8(kKinds[language - 1][i]), Qt::ToolTipRole);
}

void TNetworkPortEntry::ShowName(const QString& name)
{
    TNetworkPortName n;
    // A name that does not parse leaves every control unchanged.
    if (!ParseNetworkPortName(name, &n))
        return;
    fShowing = true;
    // The item is found by its data, the scheme, not by its shown text.
    ComboBoxNetKind->setCurrentIndex(ComboBoxNetKind->findData(QString::fromLatin1(n.framing->scheme)));
    EditHost->setText(n.host);
    SpinBoxNetPort->setValue(n.port);
    fShowing = false;
}

QString TNetworkPortEntry::Name() const
{
    const QString host = EditHost->text().trimmed();
    if (host.isEmpty())
        return QString();
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    // All parts in one go: a zone such as "%2" in the host is not a place for the port.
    return QStringLiteral("%1://%2:%3")
        .arg(ComboBoxNetKind->currentData().toString(), shown, QString::number(SpinBoxNetPort->value()));
}

QStringList TNetworkPortEntry::Recent(const QString& component)
{
    QStringList out;
    const QStringList stored =
        SettingsReadString(RecentKey(component), QString()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& name : stored) {
        TNetworkPortName n;
        // Unparsable entries are dropped, and only the first spelling of a name that repeats in
        // another case is kept.
        if (ParseNetworkPortName(name, &n) && !out.contains(name, Qt::CaseInsensitive))
            out << name;
        if (out.size() >= MaxRecent)
            break;
    }
    return out;
}

void TNetworkPortEntry::Remember(const QString& component, const QString& name)
{
    TNetworkPortName n;
    if (!ParseNetworkPortName(name, &n))
        return;
    QStringList list = Recent(component);
    // Removing before prepending moves a known name to the front instead of doubling it; mid then
    // drops the oldest beyond MaxRecent.
    list.removeIf([&](const QString& s) { return s.compare(name, Qt::CaseInsensitive) == 0; });
    list.prepend(name);
    SettingsWriteString(RecentKey(component), list.mid(0, MaxRecent).join(QLatin1Char(';')));
}
