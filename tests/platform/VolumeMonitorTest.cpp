/*
 * Checks how the volume monitor tracks mounted drives: it diffs successive lists from an injected
 * lister and reports what came and went, describes single mounts from their mount point plus
 * kernel block-device flags read under a given sys-style root, and lists the running system's own
 * mounts. The first test drives the monitor through a lambda over a local list, so changing that
 * list and calling refresh is all it takes to simulate drives coming and going. The second builds
 * a fake kernel device tree in a temporary folder and passes its class/block path to describe in
 * place of the real one.
 */
#include "platform/VolumeMonitor.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Volume = VolumeMonitor::Volume;

// A volume with the given root, the name CARD and fixed flags, so that only the root tells two of
// them apart.
Volume card(const QString& root)
{
    return Volume{root, QStringLiteral("CARD"), true, false, true};
}

// Each emission's first argument is a Volume; its root path is collected in emission order, so a
// wrong count or order shows in the comparison.
QStringList roots(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out.append(args.at(0).value<Volume>().rootPath);
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // QFile does not create missing folders, so the parent path is made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(VolumeMonitorTest, RefreshReportsWhatCameAndWhatWent)
{
    QList<Volume> listed = {card(QStringLiteral("/media/p/A")), card(QStringLiteral("/media/p/B"))};
    // The lister captures listed by reference: every later assignment to listed is what the next
    // refresh reads, and the constructor has already read the first list.
    VolumeMonitor monitor([&] { return listed; });
    EXPECT_EQ(monitor.volumes(), listed);

    QSignalSpy mounted(&monitor, &VolumeMonitor::volumeMounted);
    QSignalSpy unmounted(&monitor, &VolumeMonitor::volumeUnmounted);

    monitor.refresh();
    EXPECT_EQ(mounted.count() + unmounted.count(), 0) << "nothing changed";

    // B is in both lists and must stay silent; A leaves and C arrives, one signal each.
    listed = {card(QStringLiteral("/media/p/B")), card(QStringLiteral("/media/p/C"))};
    monitor.refresh();
    EXPECT_EQ(roots(unmounted), QStringList{QStringLiteral("/media/p/A")});
    EXPECT_EQ(roots(mounted), QStringList{QStringLiteral("/media/p/C")});
    EXPECT_EQ(monitor.volumes(), listed);

    // A card swapped at the same mount point between two reads still counts as out and in.
    mounted.clear();
    unmounted.clear();
    Volume swapped = card(QStringLiteral("/media/p/C"));
    swapped.name = QStringLiteral("OTHER");
    listed = {card(QStringLiteral("/media/p/B")), swapped};
    // Same root, different name: the old entry goes and the new one comes, so entries are compared
    // whole, not by root alone.
    monitor.refresh();
    EXPECT_EQ(roots(unmounted), QStringList{QStringLiteral("/media/p/C")});
    EXPECT_EQ(roots(mounted), QStringList{QStringLiteral("/media/p/C")});
}

TEST(VolumeMonitorTest, DescribesDrivesFromMountPointAndKernelFlags)
{
    // A stand-in for /sys: class/block holds links into the device tree, as the kernel lays it out.
    QTemporaryDir sys;
    ASSERT_TRUE(sys.isValid());
    const QString devices = sys.filePath(QStringLiteral("devices"));
    writeFile(devices + QStringLiteral("/pci0/usb1/sdb/removable"), "0\n");
    writeFile(devices + QStringLiteral("/pci0/usb1/sdb/sdb1/partition"), "1\n");
    writeFile(devices + QStringLiteral("/pci0/mmc0/mmcblk0/removable"), "1\n");
    writeFile(devices + QStringLiteral("/pci0/ata1/sda/removable"), "0\n");
    writeFile(devices + QStringLiteral("/pci0/ata1/sda/sda2/partition"), "2\n");
    writeFile(devices + QStringLiteral("/pci0/nvme/nvme0n1/sda9/partition"), "9\n"); // disk without flags
    // Each link in class/block is named after the device node's last part and points at its folder
    // in the device tree; a partition's removable flag sits in its parent disk's folder, so sdb1
    // is read through sdb.
    const QString block = sys.filePath(QStringLiteral("class/block"));
    QDir().mkpath(block);
    for (const auto& [name, target] :
         {std::pair{"sdb1", "pci0/usb1/sdb/sdb1"}, std::pair{"mmcblk0", "pci0/mmc0/mmcblk0"},
          std::pair{"sda2", "pci0/ata1/sda/sda2"}, std::pair{"sda9", "pci0/nvme/nvme0n1/sda9"}})
        ASSERT_TRUE(QFile::link(devices + u'/' + QLatin1StringView(target), block + u'/' + QLatin1StringView(name)));

    struct Case {
        const char* root;
        const char* device;
        std::optional<bool> removable;
        std::optional<bool> internal;
        bool browsable;
    };
    // Mounts under /media or /run/media count as removable external drives even though sdz1 has no
    // entry in the tree; elsewhere the answers follow the tree, which here places usb and mmc as
    // external and ata as internal.
    const Case cases[] = {
        {"/media/pilot/DJI", "/dev/sdz1", true, false, true}, // desktop mount, whatever the device
        {"/run/media/pilot/DJI", "/dev/sdz1", true, false, true},
        {"/mnt/usb", "/dev/sdb1", false, false, true},  // USB disk: external, not removable
        {"/mnt/sd", "/dev/mmcblk0", true, false, true}, // built-in card reader
        {"/", "/dev/sda2", false, true, true},
        {"/boot", "/dev/sda2", false, true, false},
        {"/data", "/dev/sda9", std::nullopt, std::nullopt, true}, // the kernel does not say
        {"/srv", "server:/export", std::nullopt, std::nullopt, true},
        {"/mediaX", "/dev/sdz1", std::nullopt, std::nullopt, true}, // not a folder under /media
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        const Volume v = VolumeMonitor::describe(QString::fromLatin1(c.root), QStringLiteral("n"), c.device, block);
        EXPECT_EQ(v.rootPath, QString::fromLatin1(c.root));
        EXPECT_EQ(v.removable, c.removable);
        EXPECT_EQ(v.internal, c.internal);
        EXPECT_EQ(v.browsable, c.browsable);
    }
}

TEST(VolumeMonitorTest, SystemListKeepsTheRootAndLeavesKernelFileSystemsOut)
{
    // Reads the real machine's mounts, so only facts true on any Linux host are checked.
    const QList<Volume> volumes = VolumeMonitor::systemVolumes();
    QStringList rootPaths;
    for (const Volume& v : volumes)
        rootPaths.append(v.rootPath);
    EXPECT_TRUE(rootPaths.contains(QStringLiteral("/"))) << rootPaths.join(u' ').toStdString();
    for (const QString& hidden : {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")})
        EXPECT_FALSE(rootPaths.contains(hidden)) << hidden.toStdString();
}
