// detectgraphAt() on sysfs trees shaped like those of real machines, built
// in a temporary directory. A tree is written as lines:
//   "path/"            a directory
//   "path = text"      a file holding text and a newline
//   "path -> target"   a symbolic link
// PCI devices are laid out as the kernel does: the attributes under
// devices/pci0000:00/<address>/ and bus/pci/devices/<address> a link to it.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "linux/detect_linux.h"
#include "report/detect.h"
#include "tests/private_mount.h"
#include "tests/safety_limit.h"

namespace fs = std::filesystem;

// Every file the detection opens, while `opened` is set: this openat
// stands in for the C library's, which it calls through.
std::vector<std::string>* opened;

extern "C" int openat(int dirFd, const char* path, int flags, ...) {
    if (opened) opened->push_back(path);
    return static_cast<int>(syscall(SYS_openat, dirFd, path, flags, 0));
}

namespace {

// PCI class codes (base class, subclass, programming interface).
constexpr unsigned hostBridge = 0x060000, isaBridge = 0x060100, ethernet = 0x020000,
                   audio = 0x040300, nvme = 0x010802, vgaClass = 0x030000, xgaClass = 0x030100,
                   threeD = 0x030200, otherDisplay = 0x038000;

std::string pci(const char* address, unsigned cls, int bootVga = -1) {
    std::string dir = std::string("devices/pci0000:00/") + address;
    char text[16];
    snprintf(text, sizeof text, "0x%06x", cls);
    std::string lines = dir + "/class = " + text + "\n";
    if (bootVga >= 0) lines += dir + "/boot_vga = " + std::to_string(bootVga) + "\n";
    return lines + "bus/pci/devices/" + address + " -> ../../../" + dir + "\n";
}

// A DRM card of a PCI device, linked like the kernel does: class/drm/card0
// to the card under the device, whose `device` leads back to it.
std::string drmCard(const char* address, const char* card) {
    std::string dir = std::string("devices/pci0000:00/") + address + "/drm/" + card;
    return dir + "/device -> ../../../" + address + "\n" + "class/drm/" + card + " -> ../../" +
           dir + "\n";
}

// A device under class/drm or class/graphics, linked like the kernel does.
std::string classDev(const char* cls, const char* name) {
    return std::string("devices/platform/display/") + cls + "/" + name + "/\n" + "class/" + cls +
           "/" + name + " -> ../../devices/platform/display/" + cls + "/" + name + "\n";
}

class Tree {
  public:
    Tree() {
        std::string templ = (fs::temp_directory_path() / "sysfs.XXXXXX").string();
        root_ = mkdtemp(templ.data());
    }
    ~Tree() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }

    void add(const std::string& lines) {
        size_t at = 0;
        while (at < lines.size()) {
            size_t end = lines.find('\n', at);
            if (end == std::string::npos) end = lines.size();
            addLine(lines.substr(at, end - at));
            at = end + 1;
        }
    }

    void write(const fs::path& rel, const std::string& text) {
        std::ofstream(root_ / rel) << text << '\n';
    }

    // Entry names of a directory in the order the file system returns them.
    std::vector<std::string> order(const fs::path& rel) const {
        std::vector<std::string> names;
        DIR* d = opendir((root_ / rel).c_str());
        if (!d) return names;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
        return names;
    }

  private:
    void addLine(const std::string& line) {
        if (line.empty()) return;
        if (size_t arrow = line.find(" -> "); arrow != std::string::npos) {
            fs::path link = root_ / line.substr(0, arrow);
            fs::create_directories(link.parent_path());
            fs::create_symlink(line.substr(arrow + 4), link);
        } else if (size_t eq = line.find(" = "); eq != std::string::npos) {
            fs::path file = root_ / line.substr(0, eq);
            fs::create_directories(file.parent_path());
            std::ofstream(file) << line.substr(eq + 3) << '\n';
        } else {
            fs::create_directories(root_ / line);
        }
    }

    fs::path root_;
};

struct Result {
    int16_t driver, mode;
    bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Result& r) {
    return os << "driver " << r.driver << " mode " << r.mode;
}

Result detectAt(const fs::path& root) {
    Result r{77, 77}; // both must be stored
    detectgraphAt(root.c_str(), &r.driver, &r.mode);
    return r;
}

constexpr Result vga{9, 2}, unknown{0, 0}, none{-2, 0};

struct Case {
    const char* name;
    std::string tree;
    Result expected;
};

std::vector<Case> machines() {
    std::string headlessClasses = "class/drm/version = drm 1.1.0 20060810\n"
                                  "class/graphics/fbcon/\n";
    return {
        {"IntelLaptop",
         pci("0000:00:00.0", hostBridge) + pci("0000:00:02.0", vgaClass, 1) +
             pci("0000:00:1f.0", isaBridge) + pci("0000:00:1f.3", audio) +
             pci("0000:01:00.0", nvme) + classDev("drm", "card0") + classDev("drm", "card0-eDP-1") +
             classDev("drm", "renderD128") + classDev("graphics", "fb0") + headlessClasses,
         vga},
        {"HybridLaptop",
         pci("0000:00:02.0", vgaClass, 1) + pci("0000:01:00.0", threeD) + classDev("drm", "card0") +
             classDev("drm", "card1"),
         vga},
        {"HybridLaptopWithDrmCards",
         pci("0000:00:02.0", vgaClass, 1) + pci("0000:01:00.0", threeD) +
             drmCard("0000:01:00.0", "card0") + drmCard("0000:00:02.0", "card1"),
         vga},
        // The boot display has no DRM driver; the card that has one is no VGA.
        {"BootVgaWithoutDrmBesideA3dCard",
         pci("0000:00:02.0", vgaClass, 1) + pci("0000:01:00.0", threeD) +
             drmCard("0000:01:00.0", "card0"),
         vga},
        {"BootedOnADisplayThatIsNoVga",
         pci("0000:00:02.0", xgaClass, 1) + pci("0000:03:00.0", vgaClass, 0) +
             drmCard("0000:03:00.0", "card0") + drmCard("0000:00:02.0", "card1"),
         unknown},
        {"HybridWithoutBootVgaFiles", pci("0000:00:02.0", vgaClass) + pci("0000:01:00.0", threeD),
         vga},
        {"TwoVgaCardsSecondBooted",
         pci("0000:00:02.0", vgaClass, 0) + pci("0000:03:00.0", vgaClass, 1), vga},
        {"ServerWith3dAcceleratorOnly",
         pci("0000:00:00.0", hostBridge) + pci("0000:3b:00.0", threeD) +
             pci("0000:5e:00.0", ethernet) + classDev("drm", "card0") +
             classDev("drm", "renderD128"),
         unknown},
        {"OtherDisplayControllerOnly",
         pci("0000:00:00.0", hostBridge) + pci("0000:c1:00.0", otherDisplay), unknown},
        {"HeadlessVm",
         pci("0000:00:00.0", hostBridge) + pci("0000:00:01.0", isaBridge) +
             pci("0000:00:03.0", ethernet) + headlessClasses,
         none},
        {"ArmBoardWithDrmCard",
         classDev("drm", "card0") + classDev("drm", "card0-HDMI-A-1") +
             classDev("drm", "renderD128") + "class/drm/version = drm 1.1.0 20060810\n",
         unknown},
        {"ArmBoardWithFramebufferOnly", classDev("graphics", "fb0") + "class/graphics/fbcon/\n",
         unknown},
        // Render nodes, connectors and the fbcon entry are no display device of their own.
        {"OnlyNamesThatAreNotDisplays",
         classDev("drm", "renderD128") + classDev("drm", "card") + classDev("drm", "card0x") +
             classDev("drm", "card0-HDMI-A-1") + classDev("graphics", "fbcon") +
             classDev("graphics", "fb"),
         none},
        {"EmptyTree", "", none},
        // Unreadable even for root: a directory where a file belongs, a
        // file where a directory belongs, and dangling links.
        {"DevicesIsAFileAndClassDangles", "bus/pci/devices = 0000:00:02.0\nclass -> ../gone\n",
         none},
        {"ClassAttributesAreDirectoriesOrDangle",
         "devices/pci0000:00/0000:00:02.0/class/\n"
         "bus/pci/devices/0000:00:02.0 -> ../../../devices/pci0000:00/0000:00:02.0\n"
         "bus/pci/devices/0000:00:03.0 -> ../../../devices/pci0000:00/0000:00:03.0\n"
         "class/drm -> ../nowhere\nclass/graphics = fb0\n",
         none},
        {"UnreadableDeviceBesideAVgaOne",
         "devices/pci0000:00/0000:00:01.0/class/\n"
         "bus/pci/devices/0000:00:01.0 -> ../../../devices/pci0000:00/0000:00:01.0\n"
         "bus/pci/devices/0000:00:09.0 -> ../../../devices/pci0000:00/0000:00:09.0\n" +
             pci("0000:00:02.0", vgaClass, 1),
         vga},
        {"MalformedClassCodes",
         "devices/pci0000:00/0000:00:02.0/class = 0x00030000\n"
         "bus/pci/devices/0000:00:02.0 -> ../../../devices/pci0000:00/0000:00:02.0\n"
         "devices/pci0000:00/0000:00:03.0/class = VGA\n"
         "bus/pci/devices/0000:00:03.0 -> ../../../devices/pci0000:00/0000:00:03.0\n"
         "devices/pci0000:00/0000:00:04.0/class = 0x0300zz\n"
         "bus/pci/devices/0000:00:04.0 -> ../../../devices/pci0000:00/0000:00:04.0\n",
         none},
    };
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Machine : public ::testing::TestWithParam<Case> {};

TEST_P(Machine, ReportsTheAdapterItsSysfsShows) {
    Tree tree;
    tree.add(GetParam().tree);
    EXPECT_EQ(detectAt(tree.root()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sysfs, Machine, ::testing::ValuesIn(machines()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Detect, MissingOrNonDirectoryRootIsNoAdapter) {
    Tree tree;
    tree.add("file = x\n");
    EXPECT_EQ(detectAt(tree.root() / "absent"), none);
    EXPECT_EQ(detectAt(tree.root() / "file"), none);
}

// The directory order is the file system's, so these trees are built
// first and the roles handed out in the order it reports.
struct OrderedPair {
    unsigned firstClass;
    int firstBoot;
    unsigned secondClass;
    int secondBoot;
    Result expected;
};

TEST(Detect, BootDisplayDecidesWhereverItIsInDirectoryOrder) {
    const OrderedPair pairs[] = {
        {threeD, -1, vgaClass, 1, vga},      // hybrid laptop, the 3D controller listed first
        {vgaClass, 0, xgaClass, 1, unknown}, // booted on the second, which is no VGA
        {vgaClass, 0, vgaClass, 1, vga},
    };
    for (const OrderedPair& p : pairs) {
        Tree tree;
        tree.add(pci("0000:00:02.0", ethernet) + pci("0000:01:00.0", ethernet));
        std::vector<std::string> order = tree.order("bus/pci/devices");
        ASSERT_EQ(order.size(), 2u);
        char text[16];
        snprintf(text, sizeof text, "0x%06x", p.firstClass);
        tree.write("bus/pci/devices/" + order[0] + "/class", text);
        if (p.firstBoot >= 0)
            tree.write("bus/pci/devices/" + order[0] + "/boot_vga", std::to_string(p.firstBoot));
        snprintf(text, sizeof text, "0x%06x", p.secondClass);
        tree.write("bus/pci/devices/" + order[1] + "/class", text);
        tree.write("bus/pci/devices/" + order[1] + "/boot_vga", std::to_string(p.secondBoot));
        EXPECT_EQ(detectAt(tree.root()), p.expected)
            << std::hex << p.firstClass << " then " << p.secondClass;
    }
}

// A large server: the one display device is the last of a thousand
// entries, far past what one directory read returns.
TEST(Detect, DisplayFoundAfterManyDevices) {
    Tree tree;
    std::string lines;
    char address[16];
    for (int i = 0; i < 1000; ++i) {
        snprintf(address, sizeof address, "0000:%02x:%02x.%d", i / 32 / 8, i / 8 % 32, i % 8);
        lines += pci(address, ethernet);
    }
    tree.add(lines);
    std::vector<std::string> order = tree.order("bus/pci/devices");
    ASSERT_EQ(order.size(), 1000u);
    Result before = detectAt(tree.root());
    tree.write("bus/pci/devices/" + order.back() + "/class", "0x038000");
    EXPECT_EQ(before, none);
    EXPECT_EQ(detectAt(tree.root()), unknown);
}

// A PC of 40 devices whose boot display has a DRM card: found through the
// card, with the files of that one device opened and no other device's.
TEST(Detect, TheBootDisplaysDrmCardSparesReadingEveryDevice) {
    Tree tree;
    std::string lines = drmCard("0000:00:02.0", "card0") + classDev("drm", "renderD128") +
                        "class/drm/version = drm 1.1.0 20060810\n";
    char address[16];
    for (int i = 0; i < 40; ++i) {
        snprintf(address, sizeof address, "0000:00:%02x.%d", i / 4, i % 4);
        lines += i == 8 ? pci(address, vgaClass, 1) : pci(address, i % 2 ? ethernet : audio);
    }
    ASSERT_NE(lines.find("0000:00:02.0/class = 0x030000"), std::string::npos);
    tree.add(lines);
    std::vector<std::string> files;
    opened = &files;
    Result r = detectAt(tree.root());
    opened = nullptr;
    EXPECT_EQ(r, vga);
    std::string all;
    for (const std::string& f : files) all += f + " ";
    EXPECT_LE(files.size(), 4u) << all; // the root, class/drm, the card's class and boot_vga
    EXPECT_EQ(all.find("bus/pci"), std::string::npos) << all;
}

// A stand-in tree (bind-mounted over /sys, say) may hold FIFOs where sysfs
// has attribute files: they are passed over, never waited on. The FIFO
// device comes first in directory order, so it is met before the VGA.
void addFifoDevice(Tree& tree) {
    tree.add(pci("0000:00:02.0", ethernet) + pci("0000:00:03.0", ethernet));
    std::vector<std::string> order = tree.order("bus/pci/devices");
    ASSERT_EQ(order.size(), 2u);
    for (const char* attr : {"/class", "/boot_vga"}) {
        fs::path fifo = tree.root() / "bus/pci/devices" / (order[0] + attr);
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    }
    tree.write("bus/pci/devices/" + order[1] + "/class", "0x030000");
}

// Runs `body` in a child that must end within `ms`: a hang fails the test
// instead of stopping the suite. The child's exit status, or -1 if killed.
template <class Body> int boundedChild(int ms, Body body) {
    ms = safetyLimitMs(ms);
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    for (int waited = 0; waited < ms; waited += 5) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(Detect, AFifoForAnAttributeIsPassedOverNotWaitedOn) {
    Tree tree;
    addFifoDevice(tree);
    int status = boundedChild(3000, [&] { return detectAt(tree.root()) == vga ? 0 : 1; });
    EXPECT_EQ(status, 0) << "-1: blocked opening the FIFO";
}

// Where / is no mount point (here: a chroot into a plain folder), the tests
// that need mounts of their own are skipped with unshare's reason.
TEST(PrivateMounts, WithoutAMountPointAtRootTheyAreRefusedWithTheReason) {
    if (geteuid() != 0) GTEST_SKIP() << "chroot needs root";
    char root[] = "/tmp/adaptix-root-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chroot(root) != 0 || chdir("/") != 0) _exit(3);
        const char* why = privateMountProblem();
        _exit(why && std::string(why) == "cannot change root filesystem propagation" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    rmdir(root);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another reason or none; 3: no chroot";
}

#ifdef ADAPTIX_PATH
// The real program, with the tree mounted over /sys in a mount namespace of
// its own, keys and screens through pipes.
TEST(DetectProgram, AFifoInTheTreeOverSysDoesNotHoldTheReportUp) {
    if (const char* why = privateMountProblem()) GTEST_SKIP() << why;
    Tree tree;
    addFifoDevice(tree);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(tree.root().c_str(), "/sys", nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        int keys = open("/dev/null", O_RDONLY);
        dup2(keys, 0);
        dup2(out[1], 1);
        char* argv[] = {const_cast<char*>(ADAPTIX_PATH), nullptr};
        char* env[] = {const_cast<char*>("TERM=dumb"), nullptr};
        execve(argv[0], argv, env);
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char buf[4096];
    for (int waited = 0, limit = safetyLimitMs(5000); waited < limit;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 50) == 0) {
            waited += 50;
            continue;
        }
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        output.append(buf, n);
    }
    close(out[0]);
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "blocked, killed: " << status;
    EXPECT_NE(output.find("Detected VGA Adapter"), std::string::npos) << output;
}
#endif

} // namespace
