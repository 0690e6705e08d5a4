/*
 * Drives TDeviceSelector against a simulated HID bus: how it enumerates bridges, when it asks a
 * chooser, how it opens the picked bridge and what it reports through its event handlers. The
 * fixture points the HID platform at the simulated bus for each test and binds the main-thread
 * queue to the test thread. It records each opened, closed, arrived and removed event as a string
 * in events. ScriptedChooser stands in for the dialog: the selector hands it control, it builds a
 * TDeviceSelectState over the selector, and each test scripts the answer through that state.
 * Plug-and-play notifications reach the handlers when the main-thread queue is pumped, which
 * Deliver does, so the contents of an event list depend on where those calls sit.
 */
#include "selector/uDeviceSelector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/PumpUntil.h"
#include "devices/MainThread.h"
#include "devices/uEnumerator.h"
#include "selector/frmDeviceSelect.h"
#include "sim/SimHidBus.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Answers the choice as a test scripts it, through the same lists the dialog keeps.
class ScriptedChooser : public IDeviceChooser {
 public:
  // The default answer is a cancel, so any choice that a test leaves unscripted opens nothing.
  std::function<std::optional<std::string>(TDeviceSelectState&)> Answer = [](TDeviceSelectState&) {
    return std::nullopt;
  };
  // Counts Choose calls, so a case can check whether the selector asked at all or opened its
  // single candidate directly.
  int Calls = 0;
  // The state as the chooser first received it, captured before Answer can change the model or the
  // selection.
  bool ModelEnabled = false;
  TBridgeModel Model = bmCH9329;
  std::vector<std::string> FirstList;  // the device list as first shown

  std::optional<std::string> Choose(TDeviceSelector& Selector, bool modelEnabled, TBridgeModel model) override {
    ++Calls;
    // The state is built anew for each call over the selector itself, so its first list is the
    // selector's own enumeration for the given model.
    TDeviceSelectState state(Selector, modelEnabled, model);
    ModelEnabled = state.ModelEnabled();
    Model = state.Model();
    FirstList = state.Devices();
    return Answer(state);
  }
};

class SelectorTest : public ::testing::Test {
 protected:
  // Member order matters: scoped is built after bus and torn down before it, and chooser is
  // declared before selector, so it outlives the pointer that SetChooser receives.
  sim::TSimHidBus bus;
  hid::TScopedPlatform scoped{bus};
  ScriptedChooser chooser;
  TDeviceSelector selector;
  std::vector<std::string> events;

  void SetUp() override {
    // Binds the queue to this thread, then drains whatever is still posted before any handler of
    // this test is set.
    TMainThread::Instance().BindToCurrentThread();
    TMainThread::Instance().ProcessPending();
    selector.SetChooser(&chooser);
    // Each handler appends a readable line; the arrival and removal lines carry the device path,
    // which tests compare upper-cased through Key.
    selector.SetOnOpened([this](void*) { events.push_back("opened"); });
    selector.SetOnClosed([this](void*) { events.push_back("closed"); });
    selector.SetOnArrived([this](const THIDDeviceInfo& info) { events.push_back("arrived " + info.DevicePath); });
    selector.SetOnRemoved([this](const THIDDeviceInfo& info) { events.push_back("removed " + info.DevicePath); });
  }
  void TearDown() override {
    // Closing first means no handler writes into events once teardown has begun, and draining the
    // queue keeps posted notifications from reaching the next test.
    selector.Close();
    TMainThread::Instance().ProcessPending();
  }

  // The returned bridge carries the Path, Id, Bridge and Line that the tests use to address,
  // unplug and talk through it.
  sim::TPluggedBridge Plug(TBridgeModel model) { return bus.PlugBridge(model); }
  // A plain HID interface with these identifiers and feature report length.
  sim::TSimDeviceId PlugGeneric(std::uint16_t vid, std::uint16_t pid, std::uint16_t featureLength,
                                const std::string& hardwareId = {}) {
    sim::TVirtualIdentity identity;
    identity.VID = vid;
    identity.PID = pid;
    identity.HardwareId = hardwareId;
    // The bus shares ownership of the interface; the returned id is what Entry and Unplug take.
    return bus.Plug(std::make_shared<sim::TGenericHidInterface>(identity, featureLength));
  }
  // Delivers the plug-and-play notifications posted so far.
  static void Deliver() { TMainThread::Instance().ProcessPending(); }
  // Enumerated paths come back upper-cased, so expected paths pass through the same conversion
  // before they are compared.
  static std::string Key(const std::string& path) { return TEnumerator::UpperCase(path); }
  static std::vector<std::string> Paths(const THIDDeviceList& list) {
    std::vector<std::string> out;
    for (const auto& info : list) out.push_back(info->DevicePath);
    return out;
  }
  // The bytes that reach the meter's end of the line within a generous time.
  static std::string MeterReceives(const sim::TPluggedBridge& bridge, std::size_t count) {
    std::string got;
    // Receives in 100 ms slices at 9600 baud until count bytes arrive or five seconds pass; a
    // shortfall returns a short string, so the assertion fails rather than the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::uint8_t buffer[64];
      const std::size_t n = bridge.Line->toMeter.Receive(buffer, sizeof buffer, 100ms, 9600);
      got.append(reinterpret_cast<const char*>(buffer), n);
    }
    return got;
  }
  bool WriteText(const std::string& text) {
    // Write takes a byte pointer and a 32-bit length, so the size is narrowed; the test strings
    // are a few bytes long.
    return selector.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
  }
};

TEST_F(SelectorTest, StartsWithTheDefaults) {
  // A separately constructed selector, so the chooser and handlers that SetUp puts on the
  // fixture's selector play no part.
  const TDeviceSelector fresh;
  EXPECT_EQ(fresh.Version(), "1.02");
  EXPECT_TRUE(fresh.AutoRead);
  EXPECT_EQ(fresh.CH9329VID, 0x1A86);
  EXPECT_EQ(fresh.CH9329PID, 0xE429);
  EXPECT_EQ(fresh.CP2110VID, 0x10C4);
  EXPECT_EQ(fresh.CP2110PID, 0xEA80);
  EXPECT_EQ(fresh.Baudrate, 9600u);
  EXPECT_EQ(fresh.ReadTimeout, 100u);
  EXPECT_EQ(fresh.WriteTimeout, 100u);
  EXPECT_FALSE(fresh.IsOpen());
}

TEST_F(SelectorTest, EnumeratesEachFamilyByItsOwnRule) {
  const auto ch9329 = Plug(bmCH9329);
  const auto cp2110 = Plug(bmCP2110);
  // The CH9329 family is recognised by its feature report length, whatever the identifiers.
  const auto other65 = PlugGeneric(0x1234, 0x5678, 65);
  // An interface with the CH9329 identifiers but a 64-byte feature report stays off the CH9329
  // list, the converse of the 65-byte one above.
  PlugGeneric(0x1A86, 0xE429, 64);

  const THIDDeviceList chList = selector.EnumDevices(bmCH9329);
  // The list holds the real CH9329 and the 65-byte generic interface, in that order, and each
  // entry carries the model it was listed under.
  EXPECT_EQ(Paths(chList), (std::vector<std::string>{Key(ch9329.Path), Key(bus.Entry(other65).Path)}));
  for (const auto& info : chList) EXPECT_EQ(info->Model, bmCH9329);

  const THIDDeviceList cpList = selector.EnumDevices(bmCP2110);
  EXPECT_EQ(Paths(cpList), (std::vector<std::string>{Key(cp2110.Path)}));
  EXPECT_EQ(cpList.at(0)->Model, bmCP2110);

  // A model value other than bmCH9329 and bmCP2110 lists nothing.
  EXPECT_TRUE(selector.EnumDevices(static_cast<TBridgeModel>(2)).empty());
  // The identifiers are read at each enumeration.
  selector.CP2110PID = 0xEA81;
  // Once the PID no longer matches the plugged CP2110, the next enumeration finds nothing.
  EXPECT_TRUE(selector.EnumDevices(bmCP2110).empty());
}

TEST_F(SelectorTest, ABadHardwareIdReachesTheCaller) {
  // This interface matches the CP2110 identifiers, so its hardware id is read; the conversion
  // error leaves Open as an exception rather than as a false return.
  PlugGeneric(0x10C4, 0xEA80, 64, "HID\\VID_10C4&PID_EAXX");
  try {
    selector.Open();
    FAIL() << "no conversion error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'$EAXX' is not a valid integer value");
  }
  // After the exception the selector is still closed.
  EXPECT_FALSE(selector.IsOpen());
}

// How the scripted user answers.
enum class Answer { Cancel, First, Second, SwitchToCP2110, EmptyOK };

// One row of the selection table: how many bridges of each family to plug, how the scripted user
// answers, and what the chooser should have been given.
struct SelectionCase {
  const char* name;
  int ch9329s;
  int cp2110s;
  Answer answer;
  // Whether Open should call the chooser at all; modelEnabled and firstModel are checked only when
  // it does.
  bool chooserShown;
  bool modelEnabled;
  TBridgeModel firstModel;
  int openedIndex;  // into the plugged bridges, CH9329s first; -1: nothing opens
};

class SelectionTest : public SelectorTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, OpensTheOnlyBridgeOrTheChosenOne) {
  const SelectionCase& c = GetParam();
  std::vector<sim::TPluggedBridge> bridges;
  for (int i = 0; i < c.ch9329s; ++i) bridges.push_back(Plug(bmCH9329));
  for (int i = 0; i < c.cp2110s; ++i) bridges.push_back(Plug(bmCP2110));
  // The script acts only through the state, as the dialog would; c refers to the test's parameter,
  // which lasts for the whole test.
  chooser.Answer = [&](TDeviceSelectState& state) -> std::optional<std::string> {
    switch (c.answer) {
      case Answer::Cancel:
        return std::nullopt;
      case Answer::First:
        break;
      case Answer::Second:
        state.SetDeviceIndex(1);
        break;
      case Answer::SwitchToCP2110:
        state.ChangeModel(bmCP2110);
        break;
      case Answer::EmptyOK:
        state.SetDeviceIndex(5);  // outside the list: nothing selected
        break;
    }
    // Every answer but Cancel returns the current selection, so First relies on the state starting
    // with index 0 selected.
    return state.SelectedPath();
  };

  // Open returns true exactly when a bridge ends up open.
  EXPECT_EQ(selector.Open(), c.openedIndex >= 0);

  EXPECT_EQ(chooser.Calls, c.chooserShown ? 1 : 0);
  if (c.chooserShown) {
    EXPECT_EQ(chooser.ModelEnabled, c.modelEnabled);
    EXPECT_EQ(chooser.Model, c.firstModel);
    // The chooser's first list must match the selector's own enumeration for the model it started
    // on.
    EXPECT_EQ(chooser.FirstList, Paths(selector.EnumDevices(c.firstModel)));
  }
  EXPECT_EQ(selector.IsOpen(), c.openedIndex >= 0);
  // A failed or cancelled Open raises no event at all; a successful one raises only "opened" here.
  EXPECT_EQ(events, c.openedIndex >= 0 ? std::vector<std::string>{"opened"} : std::vector<std::string>{});
  if (c.openedIndex >= 0) {
    // Finding "hi" at the meter end of bridges[openedIndex] proves which bridge opened, not merely
    // that one did.
    ASSERT_TRUE(WriteText("hi"));
    EXPECT_EQ(MeterReceives(bridges[static_cast<std::size_t>(c.openedIndex)], 2), "hi");
  }
}

// In these rows, a single bridge of either family opens without a chooser. Two bridges of
// different families show it with the model switch enabled, starting at CH9329. Two of one family
// show it with the switch disabled, starting on that family, and a ChangeModel call then changes
// nothing. A cancel or an out-of-range index opens nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTest,
    ::testing::Values(SelectionCase{"None", 0, 0, Answer::First, false, false, bmCH9329, -1},
                      SelectionCase{"OneCH9329", 1, 0, Answer::First, false, false, bmCH9329, 0},
                      SelectionCase{"OneCP2110", 0, 1, Answer::First, false, false, bmCH9329, 0},
                      SelectionCase{"BothTakeCH9329", 1, 1, Answer::First, true, true, bmCH9329, 0},
                      SelectionCase{"BothSwitchToCP2110", 1, 1, Answer::SwitchToCP2110, true, true, bmCH9329, 1},
                      SelectionCase{"TwoCH9329TakeSecond", 2, 0, Answer::Second, true, false, bmCH9329, 1},
                      SelectionCase{"TwoCP2110TakeFirst", 0, 2, Answer::First, true, false, bmCP2110, 0},
                      SelectionCase{"TwoCP2110SwitchIgnored", 0, 2, Answer::SwitchToCP2110, true, false, bmCP2110, 0},
                      SelectionCase{"Cancelled", 1, 1, Answer::Cancel, true, true, bmCH9329, -1},
                      SelectionCase{"OKWithNothingSelected", 2, 0, Answer::EmptyOK, true, false, bmCH9329, -1}),
    [](const ::testing::TestParamInfo<SelectionCase>& param) { return std::string(param.param.name); });

TEST_F(SelectorTest, ADeviceThatAppearedDuringTheChoiceIsNotFound) {
  Plug(bmCH9329);
  Plug(bmCP2110);
  chooser.Answer = [&](TDeviceSelectState& state) -> std::optional<std::string> {
    // This CH9329 is plugged after the choice began; switching the model away and back makes the
    // state enumerate again, so the late bridge appears at index 1 and its path is returned.
    const auto late = Plug(bmCH9329);
    state.ChangeModel(bmCP2110);
    state.ChangeModel(bmCH9329);  // a fresh enumeration lists the late one
    state.SetDeviceIndex(1);
    EXPECT_EQ(state.SelectedPath(), Key(late.Path));
    return state.SelectedPath();
  };
  // Even so, Open returns false, stays closed and raises no event for the late bridge.
  EXPECT_FALSE(selector.Open());
  EXPECT_FALSE(selector.IsOpen());
  EXPECT_TRUE(events.empty());
}

TEST_F(SelectorTest, WithoutAChooserAChoiceEndsAsCancelled) {
  Plug(bmCH9329);
  Plug(bmCH9329);
  // Two bridges of one family call for a choice, and with no chooser set the choice ends like a
  // cancel.
  selector.SetChooser(nullptr);
  EXPECT_FALSE(selector.Open());
  EXPECT_FALSE(selector.IsOpen());
}

// Failures to open leave no device object: its plug-and-play events would otherwise still arrive.
TEST_F(SelectorTest, AFailedOpenLeavesNoDeviceObject) {
  // duringChoice runs inside the chooser, so it acts on the first bridge after enumeration but
  // before the selector opens the chosen path.
  struct Failure {
    const char* name;
    TBridgeModel model;
    std::uint32_t baudrate;
    std::function<void(sim::TSimHidBus&, const sim::TPluggedBridge&)> duringChoice;
  };
  const auto nothing = [](sim::TSimHidBus&, const sim::TPluggedBridge&) {};
  const std::vector<Failure> failures = {
      {"chosen CH9329 unplugged", bmCH9329, 9600, [](sim::TSimHidBus& b, const sim::TPluggedBridge& p) { b.Unplug(p.Id); }},
      {"chosen CP2110 held by another program", bmCP2110, 9600,
       [](sim::TSimHidBus&, const sim::TPluggedBridge& p) { p.Bridge->SetHeldExclusively(true); }},
      {"baud rate refused by the CP2110", bmCP2110, 5, nothing},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    // Set on every pass so each case runs at its own rate; 5 baud is the rate the CP2110 case
    // refuses.
    selector.Baudrate = f.baudrate;
    const auto first = Plug(f.model);
    // Two bridges of one model make Open ask the chooser, which is where duringChoice gets its
    // turn.
    const auto second = Plug(f.model);
    chooser.Answer = [&](TDeviceSelectState& state) -> std::optional<std::string> {
      f.duringChoice(bus, first);
      return state.SelectedPath();
    };
    // Delivers the two arrivals and clears them, so only events raised from Open onward are
    // counted.
    Deliver();
    events.clear();

    EXPECT_FALSE(selector.Open());
    EXPECT_FALSE(selector.IsOpen());
    EXPECT_FALSE(WriteText("x"));
    // Unplugging both bridges after the failure must raise nothing, since no device object is left
    // to pass on a removal.
    bus.Unplug(first.Id);
    bus.Unplug(second.Id);
    Deliver();
    EXPECT_EQ(events, std::vector<std::string>{});
  }
}

TEST_F(SelectorTest, UnpluggingTheOpenDeviceDropsItUntilTheNextOpen) {
  const auto bridge = Plug(bmCH9329);
  ASSERT_TRUE(selector.Open());
  events.clear();

  bus.Unplug(bridge.Id);
  Deliver();
  // Once delivered, the unplug first closes the device and then reports the removal, in that
  // order.
  EXPECT_EQ(events, (std::vector<std::string>{"closed", "removed " + Key(bridge.Path)}));
  EXPECT_FALSE(selector.IsOpen());
  EXPECT_FALSE(WriteText("x"));

  // Plugged in again, the next Open starts from a fresh device object.
  bus.Plug(bridge.Bridge);
  // The arrival from the replug is delivered and cleared, so the next check sees only "opened".
  Deliver();
  events.clear();
  ASSERT_TRUE(selector.Open());
  EXPECT_EQ(events, (std::vector<std::string>{"opened"}));
  ASSERT_TRUE(WriteText("ok"));
  // The text arrives on the same bridge's line, so the fresh device object is talking to the
  // replugged bridge.
  EXPECT_EQ(MeterReceives(bridge, 2), "ok");
}

TEST_F(SelectorTest, ClosingADroppedDeviceRaisesNothing) {
  const auto bridge = Plug(bmCP2110);
  ASSERT_TRUE(selector.Open());
  bus.Unplug(bridge.Id);
  Deliver();
  events.clear();
  // The drop already raised "closed", so neither Close raises it a second time.
  selector.Close();
  selector.Close();
  EXPECT_TRUE(events.empty());
}

TEST_F(SelectorTest, CloseRaisesOnClosedOnceAndOnlyWhenOpen) {
  // Close with nothing open raises nothing, and a second Close after a real one is just as silent.
  selector.Close();
  EXPECT_TRUE(events.empty());
  Plug(bmCP2110);
  ASSERT_TRUE(selector.Open());
  selector.Close();
  selector.Close();
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "closed"}));
  EXPECT_FALSE(selector.IsOpen());
  EXPECT_FALSE(WriteText("x"));
}

TEST_F(SelectorTest, AClosedHandlerMayCloseAgain) {
  Plug(bmCH9329);
  // Set before Open, so the device that Open creates takes this handler, which calls Close from
  // inside Close.
  selector.SetOnClosed([this](void*) {
    events.push_back("closed");
    selector.Close();
    events.push_back("closed again");  // the handler, owned by the device, must still exist here
  });
  ASSERT_TRUE(selector.Open());
  selector.Close();
  // The nested Close adds no second "closed"; only the outer call raises it.
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "closed", "closed again"}));
}

TEST_F(SelectorTest, WriteNeedsAnOpenDevice) {
  // Write returns false while there is no device object and true once a bridge is open.
  EXPECT_FALSE(WriteText("x"));
  Plug(bmCP2110);
  ASSERT_TRUE(selector.Open());
  EXPECT_TRUE(WriteText("x"));
}

TEST_F(SelectorTest, SettingsChangedWhileOpenWaitForTheNextOpen) {
  const auto cp2110 = Plug(bmCP2110);
  ASSERT_TRUE(selector.Open());
  EXPECT_EQ(cp2110.Bridge->Baud(), 9600u);
  // Changed while open, neither setting touches the open device: the write still reaches the same
  // bridge, which stays at 9600.
  selector.Baudrate = 19200;
  selector.CP2110PID = 0x0001;
  ASSERT_TRUE(WriteText("same"));
  EXPECT_EQ(MeterReceives(cp2110, 4), "same");
  EXPECT_EQ(cp2110.Bridge->Baud(), 9600u);
  EXPECT_TRUE(selector.IsOpen());

  selector.Close();
  // The PID goes back before reopening, since with 0x0001 the CP2110 would not be enumerated.
  selector.CP2110PID = 0xEA80;
  ASSERT_TRUE(selector.Open());
  // Reopening applies the 19200 that was set while the device was open.
  EXPECT_EQ(cp2110.Bridge->Baud(), 19200u);
}

TEST_F(SelectorTest, HandlersAreTakenWhenTheDeviceIsCreated) {
  const auto bridge = Plug(bmCH9329);
  std::string received;
  // Set before Open so the device takes it; the check inside confirms that each chunk arrives on
  // the main thread.
  selector.SetOnReadyRead([&](const std::uint8_t* data, std::int32_t length) {
    EXPECT_TRUE(TMainThread::Instance().IsMainThread());
    received.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  });
  ASSERT_TRUE(selector.Open());
  // Replaced after Open, this handler is never used: the Close below raises the one taken at Open,
  // which records "closed".
  selector.SetOnClosed([this](void*) { events.push_back("new closed handler"); });

  const std::string meter = "\xAB\xCD\x23";
  bridge.Line->toHost.Send(reinterpret_cast<const std::uint8_t*>(meter.data()), meter.size(), 9600);
  // PumpUntil runs main-thread work until all three bytes have arrived, or until it gives up.
  ASSERT_TRUE(test::PumpUntil([&] { return received.size() >= meter.size(); }));
  EXPECT_EQ(received, meter);

  selector.Close();
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "closed"}));
}

TEST_F(SelectorTest, WithoutAutoReadNothingIsDelivered) {
  const auto bridge = Plug(bmCP2110);
  int chunks = 0;
  selector.SetOnReadyRead([&](const std::uint8_t*, std::int32_t) { ++chunks; });
  selector.AutoRead = false;
  ASSERT_TRUE(selector.Open());
  Deliver();
  const std::uint8_t byte = 0x55;
  bridge.Line->toHost.Send(&byte, 1, 9600);
  // Nothing can be waited for here; a read thread would have delivered within a few read time-outs.
  const auto until = std::chrono::steady_clock::now() + 500ms;
  while (std::chrono::steady_clock::now() < until) TMainThread::Instance().WaitAndProcess(50ms);
  EXPECT_EQ(chunks, 0);
  // The byte is still pending on the host end of the line, so with AutoRead off nothing has taken
  // it off the line.
  EXPECT_EQ(bridge.Line->toHost.Pending(), 1u);
}

TEST_F(SelectorTest, PlugAndPlayEventsOfOtherBridgesLeaveTheOpenOneOpen) {
  const auto open = Plug(bmCH9329);
  ASSERT_TRUE(selector.Open());
  events.clear();

  const auto other = Plug(bmCH9329);
  Deliver();
  bus.Unplug(other.Id);
  Deliver();
  // Events for another bridge of the same family pass through to the handlers without disturbing
  // the open one.
  EXPECT_EQ(events, (std::vector<std::string>{"arrived " + Key(other.Path), "removed " + Key(other.Path)}));
  EXPECT_TRUE(selector.IsOpen());
  EXPECT_TRUE(WriteText("still"));
}

// One way a lone bridge refuses to open, and the error that LastFailure must then report.
struct TRefusal {
  const char* name;
  TBridgeModel model;
  bool denied;  // else held by another program
  hid::TOpenError expected;
};

class RefusedBridgeTest : public SelectorTest, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(RefusedBridgeTest, AFailedOpenSaysWhichBridgeWasRefusedAndWhy) {
  // Other HID interfaces that cannot be opened (keyboards under Linux) are no news.
  const sim::TSimDeviceId keyboard = PlugGeneric(0x046D, 0xC31C, 0);
  ASSERT_TRUE(bus.Entry(keyboard).Present);
  EXPECT_FALSE(selector.Open());
  // With only the keyboard present no bridge is listed, so the recorded failure stays at None.
  EXPECT_EQ(selector.LastFailure().Error, hid::TOpenError::None) << "no bridge at all: nothing to explain";

  const sim::TPluggedBridge bridge = Plug(GetParam().model);
  // Toggles the refusal that the row names, so the same bridge can be refused and then released.
  auto refuse = [&](bool on) {
    if (GetParam().denied)
      bridge.Bridge->SetAccessDenied(on);
    else
      bridge.Bridge->SetHeldExclusively(on);
  };
  refuse(true);
  EXPECT_FALSE(selector.Open());
  EXPECT_EQ(selector.LastFailure().Error, GetParam().expected);
  // The failing path is compared upper-cased, the form that enumeration returns.
  EXPECT_EQ(Key(selector.LastFailure().Path), Key(bridge.Path));

  refuse(false);
  EXPECT_TRUE(selector.Open());
  // A successful Open resets the recorded failure to None.
  EXPECT_EQ(selector.LastFailure().Error, hid::TOpenError::None);
}

INSTANTIATE_TEST_SUITE_P(Reasons, RefusedBridgeTest,
                         ::testing::Values(TRefusal{"CP2110PermissionDenied", bmCP2110, true, hid::TOpenError::AccessDenied},
                                           TRefusal{"CP2110Busy", bmCP2110, false, hid::TOpenError::Busy},
                                           TRefusal{"CH9329PermissionDenied", bmCH9329, true, hid::TOpenError::AccessDenied},
                                           TRefusal{"CH9329Busy", bmCH9329, false, hid::TOpenError::Busy}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SelectorTest, ABridgeThatGoesBetweenListingAndOpeningIsReportedGone) {
  const sim::TPluggedBridge bridge = Plug(bmCP2110);
  const THIDDeviceList listed = selector.EnumDevices(bmCP2110);
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_TRUE(bus.Unplug(bridge.Id));
  // OpenDevice gets the info listed before the unplug; it fails, and LastFailure says Gone rather
  // than naming a refusal.
  EXPECT_FALSE(selector.OpenDevice(*listed.front()));
  EXPECT_EQ(selector.LastFailure().Error, hid::TOpenError::Gone);
}

}  // namespace
}  // namespace qm
