// The Linux back end over stand-ins for udev and hidraw: listing, opening by path, and the
// notifications of the watch; and a smoke run over this machine's real udev.
#include <fcntl.h>
#include <cerrno>
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devices/HIDGlobal.h"
#include "devices/MainThread.h"
#include "devices/linux/HidPlatformLinux.h"
#include "devices/linux/HidrawDevice.h"
#include "devices/linux/HidrawUdev.h"

namespace qm::hid::hidraw {
namespace {

// Tests the Linux HID back end through TFakeSystem, which stands in for the udev scan, the hidraw
// open and the udev watch. It gives the platform three functions that share one mutex-guarded
// state: the nodes present, the nodes opened, the current event handler, and counts of scans and
// of watches started. Raise calls the handler from a separate thread, as the real watch does, so a
// change reaches subscribers only when the test pumps the main thread. The tests cover delivery
// and unsubscribing, when the watch runs, opening by path with rescans, and errno-to-error
// mapping; the last test runs over the machine's own udev.
constexpr const char* kBridgeDevPath = "/devices/pci0000:00/usb1/1-2/1-2:1.0/0003:10C4:EA80.0001/hidraw/hidraw3";

// udev and hidraw as the test sets them up. Events are raised from a thread of their own, as the
// real watch does.
class TFakeSystem {
 public:
  TLinuxHidPlatform::TSystem System() {
    // The scan counts each call and returns the nodes set by SetPresent.
    return {[this] {
              std::lock_guard lock(mutex_);
              ++scans_;
              return present_;
            },
            [this](const THidrawNode& node) -> std::unique_ptr<THidDevice> {
              std::lock_guard lock(mutex_);
              opened_.push_back(node.DevNode);
              // Each open is recorded by node and returns a device over /dev/null, so an open
              // succeeds whenever the platform asks for one.
              return THidrawDevice::Adopt(open("/dev/null", O_RDWR | O_CLOEXEC), {});
            },
            [this](TNodeEventHandler handler) -> std::unique_ptr<TNodeWatch> {
              std::lock_guard lock(mutex_);
              // Starting a watch stores the platform's handler; the returned TWatch clears it when
              // destroyed, so Watching tells whether the platform still holds a watch.
              handler_ = std::move(handler);
              ++watchesStarted_;
              return std::make_unique<TWatch>(*this);
            }};
  }

  void SetPresent(std::vector<THidrawNode> nodes) {
    std::lock_guard lock(mutex_);
    present_ = std::move(nodes);
  }
  void Raise(const char* action, const THidrawNode& node) {
    TNodeEventHandler handler;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock so the handler runs without the mutex held.
      handler = handler_;
    }
    ASSERT_TRUE(handler) << "no watch running";
    // The new thread is joined, so the handler has returned by the next line, while delivery to
    // subscribers stays queued for the main thread.
    std::thread([&] { handler(action, node); }).join();
  }
  int Scans() {
    std::lock_guard lock(mutex_);
    return scans_;
  }
  std::vector<std::string> Opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  bool Watching() {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(handler_);
  }
  int WatchesStarted() {
    std::lock_guard lock(mutex_);
    return watchesStarted_;
  }

 private:
  struct TWatch : TNodeWatch {
    explicit TWatch(TFakeSystem& system) : System(system) {}
    ~TWatch() override {
      std::lock_guard lock(System.mutex_);
      System.handler_ = nullptr;
    }
    TFakeSystem& System;
  };

  std::mutex mutex_;
  std::vector<THidrawNode> present_;
  std::vector<std::string> opened_;
  TNodeEventHandler handler_;
  int scans_ = 0;
  int watchesStarted_ = 0;
};

THidrawNode Node(const char* devPath, std::optional<std::uint16_t> revision = std::nullopt) {
  // The DEVPATH must parse. The revision is set apart from it, because a removal event names the
  // node by its DEVPATH only.
  auto node = *NodeFromDevPath(devPath, "");
  node.Revision = revision;
  return node;
}

class LinuxHidPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TMainThread::Instance().BindToCurrentThread();
    // Drains whatever earlier tests queued, so each test sees only its own notifications.
    TMainThread::Instance().ProcessPending();
  }
  void TearDown() override { TMainThread::Instance().ProcessPending(); }

  // Subscribes a handler that records each change it gets, tagged with `name`.
  int Record(const std::string& name) {
    return platform_.Subscribe([this, name](const TDeviceChange& change) {
      EXPECT_TRUE(TMainThread::Instance().IsMainThread());
      received_.push_back({name, change});
    });
  }

  struct TReceived {
    std::string Handler;
    TDeviceChange Change;
  };

  TFakeSystem system_;
  // Declared after system_, so it is built after the fake and destroyed before it, while its watch
  // can still clear the fake's handler.
  TLinuxHidPlatform platform_{system_.System()};
  std::vector<TReceived> received_;
};

TEST_F(LinuxHidPlatformTest, ArrivalAndRemovalReachSubscribersOnTheMainThread) {
  Record("detector");
  const THidrawNode bridge = Node(kBridgeDevPath, 0x0100);
  const std::string path = FormatInterfacePath(bridge);

  system_.SetPresent({bridge});
  system_.Raise("add", bridge);
  EXPECT_TRUE(received_.empty()) << "delivered only when the main thread pumps";
  TMainThread::Instance().ProcessPending();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].Change.EventCode, DBT_DEVICEARRIVAL);
  EXPECT_EQ(received_[0].Change.DeviceType, DBT_DEVTYP_DEVICEINTERFACE);
  EXPECT_EQ(received_[0].Change.Path, path);

  // Unplugged: sysfs is gone, the event names the node by its DEVPATH only.
  system_.SetPresent({});
  // The removal node has no revision, yet the listing below keeps the hardware ID with REV_0100
  // learned at arrival.
  system_.Raise("remove", Node(kBridgeDevPath));
  TMainThread::Instance().ProcessPending();
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[1].Change.EventCode, DBT_DEVICEREMOVECOMPLETE);
  EXPECT_EQ(received_[1].Change.Path, path);

  // ListInterfaces(true) gives only present interfaces; with false it also gives those seen and
  // now gone, marked not present.
  EXPECT_TRUE(platform_.ListInterfaces(true).empty());
  const auto known = platform_.ListInterfaces(false);
  ASSERT_EQ(known.size(), 1u);
  EXPECT_FALSE(known[0].Present);
  EXPECT_EQ(known[0].Path, path);
  EXPECT_EQ(known[0].HardwareId, "HID\\VID_10C4&PID_EA80&REV_0100") << "what the arrival knew is kept";
}

TEST_F(LinuxHidPlatformTest, RemovalOfANodeNeverSeenIsStillListed) {
  Record("detector");
  system_.Raise("remove", Node(kBridgeDevPath));
  TMainThread::Instance().ProcessPending();
  ASSERT_EQ(received_.size(), 1u);
  const auto known = platform_.ListInterfaces(false);
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].Path, received_[0].Change.Path);
  // With no arrival seen, the instance ID is built from the identifiers and the HID directory
  // named in the DEVPATH.
  EXPECT_EQ(known[0].InstanceId, "HID\\VID_10C4&PID_EA80\\0003:10C4:EA80.0001");
}

TEST_F(LinuxHidPlatformTest, OtherActionsRaiseNothing) {
  Record("detector");
  // Only add and remove produce changes; every other action, the empty one included, is dropped.
  for (const char* action : {"change", "bind", "unbind", "move", ""}) system_.Raise(action, Node(kBridgeDevPath));
  TMainThread::Instance().ProcessPending();
  EXPECT_TRUE(received_.empty());
}

TEST_F(LinuxHidPlatformTest, AnUnsubscribedHandlerMissesQueuedNotifications) {
  const int early = Record("early");
  Record("second");
  system_.Raise("add", Node(kBridgeDevPath));
  // Unsubscribed after the change was queued but before delivery, so early gets nothing; late,
  // subscribed after the change, gets nothing either.
  platform_.Unsubscribe(early);
  Record("late");  // subscribed after the change happened
  TMainThread::Instance().ProcessPending();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].Handler, "second");
}

TEST_F(LinuxHidPlatformTest, AHandlerRemovedByAnEarlierOneIsSkipped) {
  int late = 0;
  // This handler runs first and removes the later one during the same delivery, which must then
  // skip it.
  platform_.Subscribe([&](const TDeviceChange&) { platform_.Unsubscribe(late); });
  late = Record("late");
  system_.Raise("add", Node(kBridgeDevPath));
  TMainThread::Instance().ProcessPending();
  EXPECT_TRUE(received_.empty());
}

TEST_F(LinuxHidPlatformTest, TheWatchRunsWhileAnyoneIsSubscribed) {
  EXPECT_FALSE(system_.Watching());
  const int first = Record("first");
  const int second = Record("second");
  EXPECT_TRUE(system_.Watching());
  EXPECT_EQ(system_.WatchesStarted(), 1);
  platform_.Unsubscribe(first);
  // An unknown ID is ignored: it neither stops the watch nor removes another subscriber.
  platform_.Unsubscribe(12345);  // unknown: changes nothing
  EXPECT_TRUE(system_.Watching());
  platform_.Unsubscribe(second);
  EXPECT_FALSE(system_.Watching());
  Record("again");
  // Subscribing after the last unsubscribe starts a second watch.
  EXPECT_EQ(system_.WatchesStarted(), 2);
}

TEST_F(LinuxHidPlatformTest, DestructionEndsTheWatchAndQueuedNotifications) {
  TFakeSystem system;
  bool called = false;
  {
    TLinuxHidPlatform platform(system.System());
    platform.Subscribe([&](const TDeviceChange&) { called = true; });
    // A change is queued and the platform destroyed before the main thread pumps.
    system.Raise("add", Node(kBridgeDevPath));
  }
  EXPECT_FALSE(system.Watching());
  TMainThread::Instance().ProcessPending();
  // The queued notification went with the platform, so the handler never runs.
  EXPECT_FALSE(called);
}

TEST_F(LinuxHidPlatformTest, OpenMapsThePathInAnyCaseToItsNode) {
  system_.SetPresent({Node(kBridgeDevPath, 0x0100)});
  const auto listed = platform_.ListInterfaces(true);
  ASSERT_EQ(listed.size(), 1u);
  const std::string path = listed[0].Path;
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  for (const std::string& asked : {path, UpperCaseAscii(path), lower})
    EXPECT_NE(platform_.Open(asked), nullptr) << asked;
  // All three spellings map to the same node, opened once for each.
  EXPECT_EQ(system_.Opened(), (std::vector<std::string>(3, "/dev/hidraw3")));
}

TEST_F(LinuxHidPlatformTest, OpenScansAgainOnceForAPathItDoesNotKnow) {
  const THidrawNode later = Node("/devices/usb1/1-4/1-4:1.0/0003:1A86:E429.0004/hidraw/hidraw5");
  const int scans = system_.Scans();
  // An unknown path costs one scan and then fails.
  EXPECT_EQ(platform_.Open(FormatInterfacePath(later)), nullptr);
  EXPECT_EQ(system_.Scans(), scans + 1);

  system_.SetPresent({later});
  EXPECT_NE(platform_.Open(FormatInterfacePath(later)), nullptr) << "plugged in since the last listing";
  EXPECT_NE(platform_.Open(FormatInterfacePath(later)), nullptr);
  // The second open of the same path finds it known and scans no more, so two scans in all.
  EXPECT_EQ(system_.Scans(), scans + 2) << "a known path needs no scan";
}

TEST_F(LinuxHidPlatformTest, OpenRefusesAGoneInterface) {
  const THidrawNode gone = Node(kBridgeDevPath);
  system_.SetPresent({gone});
  platform_.ListInterfaces(true);
  // The node number is reused by another device: once a scan has seen that, the old path must not
  // open the node. (Opening the real node checks which device it belongs to, for the time between.)
  system_.SetPresent({Node("/devices/usb1/1-4/1-4:1.0/0003:1A86:E429.0002/hidraw/hidraw3")});
  platform_.ListInterfaces(true);
  EXPECT_EQ(platform_.Open(FormatInterfacePath(gone)), nullptr);
  // Refused before any node is opened, since the fake records every open.
  EXPECT_TRUE(system_.Opened().empty());
}

TEST(LinuxOpenFailure, TheSystemsErrorBecomesTheReason) {
  const std::pair<int, TOpenError> cases[] = {
      {EACCES, TOpenError::AccessDenied}, {EPERM, TOpenError::AccessDenied}, {EBUSY, TOpenError::Busy},
      {ENOENT, TOpenError::Gone},         {ENODEV, TOpenError::Gone},        {ENXIO, TOpenError::Gone},
      {EISDIR, TOpenError::NotHid},       {EIO, TOpenError::Io},
  };
  // Permission errors map to AccessDenied, and the three absent-device errors map to Gone.
  for (const auto& [error, expected] : cases) EXPECT_EQ(OpenErrorOfErrno(error), expected) << error;
}

TEST(LinuxOpenFailure, OpeningANodeSaysWhyItFailed) {
  THidrawNode node;
  node.DevNode = "/dev/hidraw-that-is-not-there";
  EXPECT_EQ(OpenHidrawNode(node), nullptr);
  // LastOpenFailure keeps the reason, the path tried and the system's message for the most recent
  // failed open.
  EXPECT_EQ(LastOpenFailure().Error, TOpenError::Gone);
  EXPECT_EQ(LastOpenFailure().Path, node.DevNode);
  EXPECT_FALSE(LastOpenFailure().Detail.empty()) << "the system's own words";
  // A regular file opens but fails the character-device check, giving NotHid rather than Gone.
  node.DevNode = "/proc/self/status";  // opens, but is no character device
  EXPECT_EQ(OpenHidrawNode(node), nullptr);
  EXPECT_EQ(LastOpenFailure().Error, TOpenError::NotHid);
}

TEST_F(LinuxHidPlatformTest, APermissionFailureAdvisesTheUdevRule) {
  // Only an access failure yields advice, naming the rules file and the udevadm reload command; an
  // I/O failure yields an empty string.
  const std::string advice = platform_.Advice({TOpenError::AccessDenied, "/dev/hidraw3", "Permission denied"});
  EXPECT_NE(advice.find("70-qm7310p-bridges.rules"), std::string::npos) << advice;
  EXPECT_NE(advice.find("udevadm control --reload"), std::string::npos) << advice;
  EXPECT_EQ(platform_.Advice({TOpenError::Io, "/dev/hidraw3", {}}), "");
}

// This machine has no bridge and perhaps no hidraw node or udev daemon at all; whatever it has
// must list, open and watch without failing.
TEST(NativeHidPlatform, ListsOpensAndWatchesWhatThisMachineHas) {
  TMainThread::Instance().BindToCurrentThread();
  THidPlatform& platform = NativePlatform();
  const auto present = platform.ListInterfaces(true);
  const auto known = platform.ListInterfaces(false);
  // Every present interface is also known, so the full list is at least as long.
  EXPECT_GE(known.size(), present.size());
  std::set<std::string> keys;
  for (const auto& entry : present) {
    EXPECT_TRUE(entry.Present);
    std::string instance = entry.InstanceId;
    // Backslashes in the instance ID become '#', as in the path, and the path is upper-cased
    // before the search.
    for (char& c : instance) c = c == '\\' ? '#' : c;
    EXPECT_NE(UpperCaseAscii(entry.Path).find(instance), std::string::npos) << entry.Path;
    EXPECT_NE(entry.HardwareId.find("VID_"), std::string::npos);
    // Paths must differ even when case is ignored, since opening treats them alike.
    EXPECT_TRUE(keys.insert(UpperCaseAscii(entry.Path)).second) << "keys are unique";
  }
  // A path naming no existing node must give nullptr rather than open anything.
  EXPECT_EQ(platform.Open(
                "\\\\?\\HID#VID_0000&PID_0000#0000:0000:0000.0000#{4D1E55B2-F16F-11CF-88CB-001111000030}\\hidraw999"),
            nullptr);
  // Subscribing starts the real watch and unsubscribing at once stops it; the pump then drains
  // anything the watch queued.
  platform.Unsubscribe(platform.Subscribe([](const TDeviceChange&) {}));
  TMainThread::Instance().ProcessPending();
}

}  // namespace
}  // namespace qm::hid::hidraw
