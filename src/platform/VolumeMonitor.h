#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QSocketNotifier;
class QTimer;

// The mounted volumes, and word when one comes or goes. Removable drives and card readers are what
// the desktop mounts under /media/<user>/ or /run/media/<user>/.
class VolumeMonitor : public QObject {
    Q_OBJECT
public:
    struct Volume {
        QString rootPath;
        QString name;
        // Each flag is none when the system does not say.
        std::optional<bool> removable;
        std::optional<bool> internal;
        std::optional<bool> browsable;

        friend bool operator==(const Volume&, const Volume&) = default;
    };

    using Source = std::function<QList<Volume>()>;

    // Watches the system's mounted file systems.
    explicit VolumeMonitor(QObject* parent = nullptr);
    // Takes its volumes from `source`; refresh() reads it again. Tests use this.
    explicit VolumeMonitor(Source source, QObject* parent = nullptr);
    ~VolumeMonitor() override;

    static VolumeMonitor& shared();

    // The mounted volumes as the system lists them, hidden ones left out.
    static QList<Volume> systemVolumes();
    // How one mounted file system is described; `sysBlock` is the sysfs folder of block devices.
    static Volume describe(const QString& rootPath, const QString& name, const QByteArray& device,
                           const QString& sysBlock = QStringLiteral("/sys/class/block"));

    // The volumes as of the last refresh, in the source's order.
    QList<Volume> volumes() const { return m_volumes; }

    // Reads the source again and reports what changed.
    void refresh();

Q_SIGNALS:
    void volumeMounted(const VolumeMonitor::Volume& volume);
    void volumeUnmounted(const VolumeMonitor::Volume& volume);

private:
    void watchMountTable();

    Source m_source;
    QList<Volume> m_volumes;
    int m_mountTable = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_poll = nullptr;
};
