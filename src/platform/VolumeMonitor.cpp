/*
 * Lists the mounted file systems worth showing and reports when they come or go. systemVolumes
 * reads QStorageInfo, drops the system's own file systems, and has describe set each volume's
 * flags from its mount point or from sysfs. The default constructor then watches
 * /proc/self/mountinfo, or polls when it cannot be opened, and each wake-up runs refresh, which
 * compares the new list with the kept one. The constructor taking a source reads it once and
 * leaves refresh to the caller.
 */
#include "platform/VolumeMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool isUnder(const QString& path, QStringView folder)
{
    // A prefix alone is not enough: "/runner" starts with "/run" but goes on with 'n', so only the
    // folder itself or a path going on with '/' counts; at() stays in range because an unequal
    // path with that prefix is longer.
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == u'/');
}

// Where the desktop mounts drives and cards it was handed (udisks, for example).
bool isRemovableMountPoint(const QString& rootPath)
{
    return rootPath.startsWith(u"/media/") || rootPath.startsWith(u"/run/media/");
}

// File systems of the system itself: kernel interfaces, memory, packaged software and containers.
bool isHidden(const QString& rootPath, const QByteArray& fileSystemType)
{
    static const QList<QByteArray> hiddenTypes = {
        "proc",        "sysfs",  "devtmpfs",    "devpts",   "tmpfs",    "ramfs",   "cgroup",     "cgroup2",
        "securityfs",  "pstore", "debugfs",     "tracefs",  "configfs", "fusectl", "mqueue",     "hugetlbfs",
        "bpf",         "autofs", "binfmt_misc", "efivarfs", "squashfs", "nsfs",    "rpc_pipefs", "fuse.gvfsd-fuse",
        "fuse.portal",
    };
    if (hiddenTypes.contains(fileSystemType))
        return true;
    // Checked before the system folders, so /run/media/<user>/card is shown although it lies under
    // /run.
    if (isRemovableMountPoint(rootPath))
        return false;
    for (QStringView folder : {u"/proc", u"/sys", u"/dev", u"/run", u"/snap", u"/var/lib"}) {
        if (isUnder(rootPath, folder))
            return true;
    }
    return false;
}

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 64 bytes, trimmed, so a sysfs flag reads as "1" or "0"; a file that cannot be opened
    // gives an empty array.
    return file.read(64).trimmed();
}

} // namespace

VolumeMonitor::VolumeMonitor(QObject* parent) : VolumeMonitor(&VolumeMonitor::systemVolumes, parent)
{
    watchMountTable();
}

VolumeMonitor::VolumeMonitor(Source source, QObject* parent) : QObject(parent), m_source(std::move(source))
{
    // The first list is taken without signals; only later refreshes announce changes.
    m_volumes = m_source();
}

VolumeMonitor::~VolumeMonitor()
{
    if (m_mountTable >= 0)
        ::close(m_mountTable);
}

VolumeMonitor& VolumeMonitor::shared()
{
    static auto* instance = new VolumeMonitor();
    return *instance;
}

void VolumeMonitor::watchMountTable()
{
    // The kernel flags the mount table with POLLPRI whenever something is mounted or unmounted.
    m_mountTable = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_mountTable >= 0) {
        m_notifier = new QSocketNotifier(m_mountTable, QSocketNotifier::Exception, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &VolumeMonitor::refresh);
        return;
    }
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, &VolumeMonitor::refresh);
    // Without the table's descriptor, the list is read again every 2000 ms.
    m_poll->start(2000);
}

void VolumeMonitor::refresh()
{
    const QList<Volume> previous = m_volumes;
    m_volumes = m_source();
    // Volumes are compared whole, so one whose flags changed is reported unmounted and then
    // mounted again; unmounts always come first.
    for (const Volume& volume : previous) {
        if (!m_volumes.contains(volume))
            Q_EMIT volumeUnmounted(volume);
    }
    for (const Volume& volume : std::as_const(m_volumes)) {
        if (!previous.contains(volume))
            Q_EMIT volumeMounted(volume);
    }
}

QList<VolumeMonitor::Volume> VolumeMonitor::systemVolumes()
{
    QList<Volume> out;
    const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& info : mounted) {
        if (!info.isValid() || isHidden(info.rootPath(), info.fileSystemType()))
            continue;
        out.append(describe(info.rootPath(), info.displayName(), info.device()));
    }
    return out;
}

VolumeMonitor::Volume VolumeMonitor::describe(const QString& rootPath, const QString& name, const QByteArray& device,
                                              const QString& sysBlock)
{
    Volume volume;
    volume.rootPath = rootPath;
    volume.name = name;
    volume.browsable = !isUnder(rootPath, u"/boot");

    if (isRemovableMountPoint(rootPath)) {
        volume.removable = true;
        volume.internal = false;
        return volume;
    }

    // Elsewhere, ask the kernel about the block device: its removable flag (card readers set it) and
    // whether it hangs off a USB bus.
    if (!device.startsWith("/dev/"))
        return volume;
    const QString devicePath = QFile::decodeName(device);
    // Resolving links turns a name like /dev/disk/by-uuid/… into the node it points at, such as
    // sda1, the name sysfs uses; if that fails the given name is tried.
    QString deviceName = QFileInfo(QFileInfo(devicePath).canonicalFilePath()).fileName();
    if (deviceName.isEmpty())
        deviceName = QFileInfo(devicePath).fileName();
    QString entry = QFileInfo(QDir(sysBlock).filePath(deviceName)).canonicalFilePath();
    if (entry.isEmpty())
        return volume;
    // A partition's flags live with its disk, one folder up.
    const QString disk = QFileInfo::exists(entry + QStringLiteral("/partition")) ? QFileInfo(entry).path() : entry;
    const QByteArray flag = readSmallFile(disk + QStringLiteral("/removable"));
    if (flag.isEmpty())
        return volume;
    volume.removable = flag == "1";
    // A removable disk is never internal; a fixed disk whose sysfs path runs through a USB bus,
    // like …/usb2/…/sdb, is not internal either.
    volume.internal = !*volume.removable && !disk.contains(u"/usb");
    return volume;
}
