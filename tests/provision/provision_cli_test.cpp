// quillon-cli provision end to end: paced virtual printers as separate programs, a plan on
// disk, the report as JSON.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "../logo/LogoTestFiles.h"
#include "tests/support/CliProcess.h"
#include "tests/support/CliRun.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/Pty.h"
#include "tests/support/VPrinterProcess.h"

namespace quillon::test {
namespace {

constexpr const char* kShopPlan =
    "[set]\n"
    "name = SHOP-{n:03}\n"
    "pin = 4321\n"
    "bold = on\n"
    "[font]\n"
    "file = lang.bin\n"
    "[logo]\n"
    "file = shop.bmp\n"
    "slot = 1\n"
    "[selftest]\n";

using Printers = std::vector<std::unique_ptr<VPrinterProcess>>;

QString Sha256(const std::vector<std::uint8_t>& bytes) {
  return QCryptographicHash::hash(
             QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())),
             QCryptographicHash::Sha256)
      .toHex();
}

int CountCommand(const QJsonObject& state, const QString& command) {
  int n = 0;
  for (const auto& c : state["commands"].toArray()) n += c.toString() == command;
  return n;
}

QJsonObject Image(const QJsonObject& state, const QString& kind) {
  for (const auto& image : state["images"].toArray())
    if (image.toObject()["kind"].toString() == kind) return image.toObject();
  return {};
}

QStringList StepNames(const QJsonObject& printer) {
  QStringList names;
  for (const auto& step : printer["steps"].toArray()) names << step.toObject()["step"].toString();
  return names;
}

class Provision : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3000; ++i) pack_.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    WriteBytes(dir_.File("lang.bin"), pack_);
    WriteBytes(dir_.File("shop.bmp"), MakeBmp24(384, 40, [](int x, int) {
                 return x < 8 ? Bgr{0, 0, 0} : Bgr{255, 255, 255};
               }));
    WritePlan(kShopPlan);
    // The station's ledger, one of the test's own.
    ::setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

  void WritePlan(const std::string& text) const { std::ofstream(Plan(), std::ios::binary) << text; }
  std::string Plan() const { return dir_.File("plan.ini"); }
  std::string ReportPath() const { return dir_.File("report.json"); }

  QJsonObject Report() const {
    QFile file(QString::fromStdString(ReportPath()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }

  // The printer's state once it has taken the self-test, a plan's last step: the printer writes
  // its state file after it answers, so a reader right after the run can be a moment early.
  static QJsonObject StateAfterSelfTest(const VPrinterProcess& printer) {
    printer.WaitForState([](const QJsonObject& state) { return CountCommand(state, "+SELFTEST") > 0; }, 10000);
    return printer.State();
  }

  static Printers Start(const std::vector<std::vector<std::string>>& args) {
    Printers printers;
    for (const auto& a : args) printers.push_back(std::make_unique<VPrinterProcess>(a));
    return printers;
  }

  CliResult RunPlan(const Printers& printers) const {
    std::vector<std::string> args{"provision", Plan(), "--report", ReportPath()};
    for (const auto& p : printers) args.insert(args.end(), {"--port", p->Path()});
    return RunCli(args, 180000);
  }

  // What a printer that went through the shop plan as number n holds.
  void ExpectShopPrinter(const VPrinterProcess& printer, int n) const {
    const QJsonObject state = StateAfterSelfTest(printer);
    EXPECT_EQ(state["device_name"].toString(), QString::asprintf("SHOP-%03d", n));
    EXPECT_EQ(state["pin"].toString(), "4321");
    EXPECT_EQ(state["bold"].toInt(), 1);
    const QJsonObject font = Image(state, "font");
    EXPECT_EQ(font["length"].toInt(), 3000);
    EXPECT_EQ(font["sha256"].toString(), Sha256(pack_));
    EXPECT_EQ(Image(state, "logo")["length"].toInt(), 48 * 40);
    EXPECT_EQ(CountCommand(state, "+SELFTEST"), 1);
    EXPECT_EQ(state["garbled_bytes"].toInt(), 0);
  }

  // Two stations' runs started together on one ledger, the first half of the printers on one.
  std::vector<CliResult> TwoRunsAtOnce(const Printers& printers, const std::string& ledger) const {
    std::vector<std::unique_ptr<CliProcess>> runs;
    const std::size_t half = printers.size() / 2;
    for (std::size_t r = 0; r < 2; ++r) {
      std::vector<std::string> args{"provision", Plan(), "--ledger", ledger};
      for (std::size_t i = 0; i < half; ++i) args.insert(args.end(), {"--port", printers[r * half + i]->Path()});
      runs.push_back(std::make_unique<CliProcess>(args));
    }
    std::vector<CliResult> done;
    for (auto& run : runs) done.push_back(run->Wait(120000));
    return done;
  }

  TempDir dir_;
  std::vector<std::uint8_t> pack_;
};

TEST_F(Provision, FourPrintersAtOnceGetTheirNumbersInPortOrder) {
  const Printers printers = Start({{"--pace"}, {"--pace"}, {"--pace"}, {"--pace"}});
  const CliResult run = RunPlan(printers);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(printers[i]->Path());
    ExpectShopPrinter(*printers[i], i + 1);
    // A line as each step starts and ends, with the printer's name and port.
    const std::string label = QString::asprintf("SHOP-%03d (", i + 1).toStdString() + printers[i]->Path() + "): ";
    EXPECT_EQ(Count(run.out, label), 4) << run.out;
    for (const char* step : {"set ...", "font ...", "logo ...", "selftest ..."})
      EXPECT_EQ(Count(run.err, label + step), 1) << run.err;
  }
  EXPECT_NE(run.out.find("4 of 4 printers provisioned"), std::string::npos) << run.out;

  const QJsonObject report = Report();
  EXPECT_TRUE(report["ok"].toBool());
  const QJsonArray listed = report["printers"].toArray();
  ASSERT_EQ(listed.size(), 4);
  for (int i = 0; i < 4; ++i) {
    const QJsonObject p = listed[i].toObject();
    EXPECT_EQ(p["port"].toString().toStdString(), printers[i]->Path());
    EXPECT_EQ(p["name"].toString(), QString::asprintf("SHOP-%03d", i + 1));
    EXPECT_TRUE(p["ok"].toBool());
    EXPECT_GT(p["seconds"].toDouble(), 0.0);
    EXPECT_EQ(StepNames(p), (QStringList{"set", "font", "logo", "selftest"}));
    for (const auto& step : p["steps"].toArray()) EXPECT_TRUE(step.toObject()["ok"].toBool());
  }
}

TEST_F(Provision, ASilentPrinterFailsAloneAndTheReportNamesIt) {
  const Printers printers = Start({{"--pace"}, {"--pace", "--fault", "silent"}, {"--pace"}});
  const CliResult run = RunPlan(printers);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  ExpectShopPrinter(*printers[0], 1);
  ExpectShopPrinter(*printers[2], 3);
  EXPECT_TRUE(printers[1]->State()["images"].toArray().isEmpty());

  const QJsonObject report = Report();
  EXPECT_FALSE(report["ok"].toBool());
  const QJsonArray listed = report["printers"].toArray();
  ASSERT_EQ(listed.size(), 3);
  EXPECT_TRUE(listed[0].toObject()["ok"].toBool());
  EXPECT_TRUE(listed[2].toObject()["ok"].toBool());
  const QJsonObject silent = listed[1].toObject();
  EXPECT_EQ(silent["port"].toString().toStdString(), printers[1]->Path());
  EXPECT_FALSE(silent["ok"].toBool());
  // Its own later steps are not run once one has failed.
  ASSERT_EQ(StepNames(silent), QStringList{"set"});
  EXPECT_FALSE(silent["steps"][0]["message"].toString().isEmpty());
  EXPECT_NE(run.out.find("2 of 3 printers provisioned"), std::string::npos) << run.out;
}

TEST_F(Provision, ABaudChangeIsFollowedByTheLaterSteps) {
  WritePlan("[set]\nnew_baud = 9600\nname = SLOW-{n}\n[font]\nfile = lang.bin\n[selftest]\n");
  const Printers printers = Start({{"--pace"}});
  const CliResult run = RunPlan(printers);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const QJsonObject state = StateAfterSelfTest(*printers[0]);
  EXPECT_EQ(state["baud"].toInt(), 9600);
  EXPECT_EQ(state["device_name"].toString(), "SLOW-1");
  EXPECT_EQ(Image(state, "font")["sha256"].toString(), Sha256(pack_));
  EXPECT_EQ(CountCommand(state, "+SELFTEST"), 1);
  EXPECT_EQ(state["garbled_bytes"].toInt(), 0);
}

TEST_F(Provision, ABadPlanIsRefusedWithItsLineBeforeAnyPrinterIsTouched) {
  struct Case {
    const char* plan;
    const char* says;
  };
  const Case cases[] = {
      {"[set]\nname = SHOP-{n}\n[font]\nfile = missing.bin\n", "plan.ini:4:"},
      {"[set]\npin = 12345678901234567\n", "plan.ini:2:"},
      {"[set]\nname = A\x07{n}\n", "plan.ini:2:"},
      {"[logo]\nfile = lang.bin\n", "plan.ini:2:"},
      {"[selftest]\n[reboot]\n", "plan.ini:2:"},
  };
  const Printers printers = Start({{}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    WritePlan(c.plan);
    const CliResult run = RunPlan(printers);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_TRUE(printers[0]->State()["commands"].toArray().isEmpty());
  EXPECT_TRUE(printers[0]->State()["settings"].toArray().isEmpty());
}

TEST_F(Provision, AReportOrEventsIntoAMissingFolderAreRefusedBeforeAnyPrinterIsTouched) {
  struct Case {
    const char* option;
    const char* says;
  };
  const Case cases[] = {
      {"--report", "gone/report.json: its folder does not exist"},
      {"--events", "The events cannot be written to "},
  };
  const Printers printers = Start({{}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const CliResult run = RunCli({"provision", Plan(), c.option, dir_.File("gone/report.json"), "--port",
                                  printers[0]->Path(), "--ledger", dir_.File("refused.db")});
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(printers[0]->State()["commands"].toArray().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir_.File("refused.db"))) << "no batch begun";
  }
}

// Events that cannot be written (here a full disk) leave the printers and the report alone,
// and the run's end says so instead of passing.
TEST_F(Provision, EventsThatCannotBeWrittenAreToldAndFailTheRunButNotThePrinters) {
  const Printers printers = Start({{}});
  const CliResult run = RunCli({"provision", Plan(), "--events", "/dev/full", "--report", ReportPath(), "--port",
                                printers[0]->Path(), "--ledger", dir_.File("ledger.db")});
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("Some events could not be written to /dev/full"), std::string::npos) << run.err;
  EXPECT_EQ(CountCommand(StateAfterSelfTest(*printers[0]), "+SELFTEST"), 1);
  EXPECT_TRUE(Report()["ok"].toBool());
}

TEST_F(Provision, AReportOfAnEarlierRunIsReplacedWithAWord) {
  const Printers printers = Start({{}});
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier);
    const CliResult run = RunCli({"provision", Plan(), "--report", ReportPath(), "--port", printers[0]->Path()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find(ReportPath() + " holds an earlier report: this run's replaces it.") != std::string::npos,
              earlier)
        << run.err;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const auto end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Every line of JSON Lines text, parsed; a line that does not parse fails the test.
std::vector<QJsonObject> JsonLines(const std::string& text) {
  std::vector<QJsonObject> objects;
  for (const std::string& line : Lines(text)) {
    if (line.empty()) continue;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_TRUE(doc.isObject()) << line;
    objects.push_back(doc.object());
  }
  return objects;
}

std::vector<QJsonObject> EventsOf(const std::vector<QJsonObject>& events, const QString& name) {
  std::vector<QJsonObject> found;
  for (const QJsonObject& e : events)
    if (e["event"].toString() == name) found.push_back(e);
  return found;
}

struct CommaLocale {
  CommaLocale() { ::setenv("LC_ALL", "de_DE.UTF-8", 1); }
  ~CommaLocale() { ::unsetenv("LC_ALL"); }
};

// A dashboard reads stdout as it comes: nothing but JSON objects, one a line, in the order
// things happened, whatever the locale; the operator's lines and the table go to stderr.
TEST_F(Provision, EventsOnStdoutAreJsonLinesAndProgressComesByTenths) {
  std::vector<std::uint8_t> big(60 * 1024);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 13);
  WriteBytes(dir_.File("big.bin"), big);
  WritePlan("[set]\nname = KIOSK #{n:03} ;\xe5\xba\x97\npin = 86420\n[font]\nfile = big.bin\n[selftest]\n");
  const CommaLocale commaLocale;
  const Printers printers = Start({{}, {"--fault", "silent"}});
  const CliResult run = RunCli({"provision", Plan(), "--events", "-", "--port", printers[0]->Path(), "--port",
                                printers[1]->Path(), "--first", "5"},
                               120000);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_EQ(run.out.find("86420"), std::string::npos) << "the PIN: " << run.out;
  const std::vector<QJsonObject> events = JsonLines(run.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["event"].toString(), "batch_start");
  EXPECT_EQ(events.front()["printers"].toInt(), 2);
  EXPECT_EQ(events.back()["event"].toString(), "batch_end");
  EXPECT_FALSE(events.back()["ok"].toBool());
  EXPECT_EQ(events.back()["provisioned"].toInt(), 1);
  for (const QJsonObject& e : events)
    EXPECT_TRUE(e["time"].toString().endsWith('Z')) << e["event"].toString().toStdString();

  const QString name = QString::fromUtf8("KIOSK #005 ;\xe5\xba\x97");
  const auto started = EventsOf(events, "printer_start");
  ASSERT_EQ(started.size(), 2u);
  const auto first = std::find_if(started.begin(), started.end(), [&](const QJsonObject& e) {
    return e["port"].toString().toStdString() == printers[0]->Path();
  });
  ASSERT_NE(first, started.end()) << run.out;
  EXPECT_EQ((*first)["number"].toInt(), 5);
  EXPECT_EQ((*first)["name"].toString(), name);
  QStringList steps;
  for (const QJsonObject& e : EventsOf(events, "step_end"))
    if (e["port"].toString().toStdString() == printers[0]->Path())
      steps << e["step"].toString() + (e["ok"].toBool() ? " ok" : " failed");
  EXPECT_EQ(steps, (QStringList{"set ok", "font ok", "selftest ok"}));
  const auto silent = EventsOf(events, "step_end");
  EXPECT_TRUE(std::any_of(silent.begin(), silent.end(), [&](const QJsonObject& e) {
    return e["port"].toString().toStdString() == printers[1]->Path() && !e["ok"].toBool() &&
           !e["message"].toString().isEmpty() && e["seconds"].isDouble();
  })) << run.out;
  // 61 blocks: a progress event per tenth, the last at 100 %.
  const auto progress = EventsOf(events, "progress");
  ASSERT_EQ(progress.size(), 10u) << run.out;
  EXPECT_EQ(progress.back()["percent"].toInt(), 100);
  EXPECT_EQ(progress.back()["blocks"].toInt(), progress.back()["total"].toInt());
  const auto ended = EventsOf(events, "printer_end");
  ASSERT_EQ(ended.size(), 2u);

  // The operator's side: progress lines per tenth with the printer's name, then PASS/FAIL.
  const std::string label = name.toStdString() + " (" + printers[0]->Path() + "): ";
  EXPECT_EQ(Count(run.err, label + "font  50%"), 1) << run.err;
  EXPECT_EQ(Count(run.err, label + "font "), 12) << "a start, ten tenths and the end: " << run.err;
  int passed = 0, failed = 0;
  for (const std::string& line : Lines(run.err)) {
    passed +=
        line.rfind("PASS    " + printers[0]->Path(), 0) == 0 && line.find(name.toStdString()) != std::string::npos;
    failed += line.rfind("FAIL    " + printers[1]->Path(), 0) == 0;
  }
  EXPECT_EQ(passed, 1) << run.err;
  EXPECT_EQ(failed, 1) << run.err;
}

// On a terminal each download under way is a bar of its own, named, redrawn in place (the
// lines above it are wiped and drawn again) rather than a line per tenth.
TEST_F(Provision, OnATerminalEachPrintersDownloadIsABarRedrawnInPlace) {
  WriteBytes(dir_.File("big.bin"), std::vector<std::uint8_t>(39 * 1024, 0x33));
  WritePlan("[set]\nname = SHOP-{n:03}\n[font]\nfile = big.bin\n");
  const Printers printers = Start({{"--pace"}, {"--pace"}});
  const CliResult run = RunCliOnTerminal(
      {"provision", Plan(), "--port", printers[0]->Path(), "--port", printers[1]->Path()}, "", "", 120000);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  for (int i = 0; i < 2; ++i) {
    const std::string label = QString::asprintf("SHOP-%03d (", i + 1).toStdString() + printers[i]->Path() + "): ";
    EXPECT_NE(run.out.find(label + "font [##########..........]  50%"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(label + "font  50%"), std::string::npos) << "a line per tenth: " << run.out;
  }
  EXPECT_NE(run.out.find("\x1b[1A\x1b[2K\x1b[1A\x1b[2K"), std::string::npos) << "two bars wiped at once";
  EXPECT_NE(run.out.find("2 of 2 printers provisioned"), std::string::npos) << run.out;
}

// A second Ctrl-C, SIGTERM or SIGHUP in the middle of a long firmware download cancels the
// transfers (each printer gets its CANs) and still leaves a whole report, the ledger's rows
// and the events, under a locale whose decimal mark is a comma. The first Ctrl-C is answered
// at once with what the run waits for.
TEST_F(Provision, ASignalThatEndsTheRunCancelsTheTransfersAndLeavesEverythingWritten) {
  WriteBytes(dir_.File("fw.bin"), std::vector<std::uint8_t>(1024 * 1024, 0x5A));
  WritePlan("[firmware]\nfile = fw.bin\n[selftest]\n");
  struct Case {
    int signal;
    int times;
  };
  const Case cases[] = {{SIGTERM, 1}, {SIGHUP, 1}, {SIGINT, 2}};
  const CommaLocale commaLocale;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    std::filesystem::remove(ReportPath());
    const Printers printers = Start({{"--pace", "--upgrade-mode"},
                                     {"--pace", "--upgrade-mode"},
                                     {"--pace", "--upgrade-mode"},
                                     {"--pace", "--upgrade-mode"}});
    const std::string ledger = dir_.File("ledger-" + std::to_string(c.signal) + ".db");
    const std::string events = dir_.File("events-" + std::to_string(c.signal) + ".jsonl");
    std::vector<std::string> args{"provision", Plan(), "--report", ReportPath(),
                                  "--ledger",  ledger, "--events", events};
    for (const auto& p : printers) args.insert(args.end(), {"--port", p->Path()});
    CliProcess cli(args);
    ASSERT_TRUE(cli.WaitForOutput(": firmware ...", 4)) << cli.Output();
    ASSERT_TRUE(cli.WaitForOutput("firmware  10%", 4, 60000)) << cli.Output();
    if (c.times == 2) {
      const auto pressed = std::chrono::steady_clock::now();
      cli.Interrupt();
      ASSERT_TRUE(cli.WaitForOutput("  waiting for ", 4, 10000)) << cli.Output();
      const auto answered = std::chrono::steady_clock::now() - pressed;
      EXPECT_LT(answered, std::chrono::seconds(3)) << "answered after a long wait";
      for (const auto& p : printers)
        EXPECT_NE(cli.Output().find("waiting for " + p->Path() + ": firmware"), std::string::npos);
    }
    cli.Signal(c.signal);
    const CliResult run = cli.Wait(60000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, c.signal) << "ended by the signal: " << run.out << run.err;
    EXPECT_NE(run.err.find("Ended by signal"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("0 of 4 printers provisioned"), std::string::npos) << run.out;

    QFile file(QString::fromStdString(ReportPath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(file.readAll(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_FALSE(report["ok"].toBool());
    const QJsonArray listed = report["printers"].toArray();
    ASSERT_EQ(listed.size(), 4);
    for (int i = 0; i < 4; ++i) {
      const QJsonObject p = listed[i].toObject();
      EXPECT_EQ(p["port"].toString().toStdString(), printers[i]->Path());
      EXPECT_FALSE(p["ok"].toBool());
      ASSERT_EQ(StepNames(p), QStringList{"firmware"});
      EXPECT_TRUE(p["steps"][0]["message"].toString().contains("cancelled"))
          << p["steps"][0]["message"].toString().toStdString();
      EXPECT_GT(p["steps"][0]["seconds"].toDouble(), 0.0);
      // The printer heard the CANs: its transfer ended as the host cancelled it.
      EXPECT_TRUE(printers[i]->WaitForState([](const QJsonObject& s) { return s["host_cancels"].toInt() == 1; }, 10000))
          << printers[i]->Path();
    }
    // The ledger has a row for every printer touched.
    const CliResult rows = RunCli({"ledger", "export", "--json", "--ledger", ledger});
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    const QJsonArray inLedger = QJsonDocument::fromJson(QByteArray::fromStdString(rows.out)).array();
    ASSERT_EQ(inLedger.size(), 4) << rows.out;
    for (const auto& row : inLedger) {
      EXPECT_NE(row.toObject()["state"].toString(), "ok");
      EXPECT_EQ(row.toObject()["steps"][0]["step"].toString(), "firmware");
    }
    // The events end with the batch's end, after the signal that ended it.
    std::ifstream in(events, std::ios::binary);
    const std::vector<QJsonObject> written =
        JsonLines(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back()["event"].toString(), "batch_end");
    const auto interrupts = EventsOf(written, "interrupt");
    ASSERT_EQ(interrupts.size(), static_cast<std::size_t>(c.times));
    EXPECT_EQ(interrupts.back()["signal"].toInt(), c.signal);
    EXPECT_EQ(interrupts.back()["action"].toString(), "end");
    EXPECT_EQ(interrupts.back()["waiting"].toArray().size(), 4);
    EXPECT_EQ(EventsOf(written, "step_end").size(), 4u);
  }
}

// Two stations' runs at once on one ledger file: every printer a number of its own, none
// skipped; the ledger lists them all for the delivery list, and never holds the PIN.
TEST_F(Provision, TwoRunsAtOnceSharingALedgerNumberWithoutAGapOrARepeat) {
  const std::string pin = "90817";
  WritePlan("[set]\nname = SHOP-{n:03}\npin = " + pin + "\n[selftest]\n");
  const std::string ledger = dir_.File("line.db");
  const Printers printers = Start({{"--pace"}, {"--pace"}, {"--pace"}, {"--pace"}, {"--pace"}, {"--pace"}});
  for (const CliResult& done : TwoRunsAtOnce(printers, ledger)) EXPECT_EQ(done.exitCode, 0) << done.out << done.err;
  std::set<QString> names;
  for (const auto& p : printers) names.insert(p->State()["device_name"].toString());
  std::set<QString> expected;
  for (int n = 1; n <= 6; ++n) expected.insert(QString::asprintf("SHOP-%03d", n));
  EXPECT_EQ(names, expected);

  const CliResult csv = RunCli({"ledger", "export", "--csv", "--ledger", ledger});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  const std::vector<std::string> rows = Lines(csv.out);
  ASSERT_EQ(rows.size(), 7u) << csv.out;
  for (int n = 1; n <= 6; ++n) {
    const std::string& row = rows[static_cast<std::size_t>(n)];
    EXPECT_EQ(row.rfind(std::to_string(n) + "," + QString::asprintf("SHOP-%03d", n).toStdString() + ",ok,", 0), 0u)
        << row;
    EXPECT_NE(row.find(",yes,"), std::string::npos) << "a PIN was set: " << row;
  }
  for (const char* file : {"line.db", "line.db-wal"}) {
    std::ifstream in(dir_.File(file), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(pin), std::string::npos) << file;
  }
  const CliResult failed = RunCli({"ledger", "list", "--failed", "--ledger", ledger});
  EXPECT_EQ(failed.exitCode, 0);
  EXPECT_EQ(failed.out, "");
}

// Without --ledger the station's own file keeps the numbers going from one run to the next.
TEST_F(Provision, TheNextRunGoesOnFromTheStationsLastNumber) {
  WritePlan("[set]\nname = SHOP-{n:03}\n[selftest]\n");
  const Printers printers = Start({{}, {}});
  for (const auto& p : printers) {
    const CliResult run = RunCli({"provision", Plan(), "--port", p->Path()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  }
  EXPECT_EQ(printers[0]->State()["device_name"].toString(), "SHOP-001");
  EXPECT_EQ(printers[1]->State()["device_name"].toString(), "SHOP-002");
  EXPECT_TRUE(std::filesystem::exists(dir_.File("data/quillon/ledger.db")));
  const CliResult shown = RunCli({"ledger", "show", "2"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_NE(shown.out.find("name:     SHOP-002"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("step:     selftest ok"), std::string::npos) << shown.out;
}

// The printers that failed run again under their own numbers, on whatever ports they are
// now; a number given with the port is that printer's; no number is ever given twice.
TEST_F(Provision, ARetryOfTheFailedKeepsTheirNumbers) {
  WritePlan("[set]\nname = SHOP-{n:03}\n[selftest]\n");
  const Printers first = Start({{}, {"--fault", "silent"}, {}});
  std::vector<std::string> args{"provision", Plan()};
  for (const auto& p : first) args.insert(args.end(), {"--port", p->Path()});
  const CliResult failing = RunCli(args, 180000);
  ASSERT_EQ(failing.exitCode, 1) << failing.out << failing.err;

  const Printers again = Start({{}, {}});
  const CliResult tooMany =
      RunCli({"provision", Plan(), "--retry-failed", "--port", again[0]->Path(), "--port", again[1]->Path()});
  EXPECT_EQ(tooMany.exitCode, 2);
  EXPECT_NE(tooMany.err.find("1 printers were not provisioned, but 2 ports are given"), std::string::npos)
      << tooMany.err;
  const CliResult retry = RunCli({"provision", Plan(), "--retry-failed", "--port", again[0]->Path()});
  ASSERT_EQ(retry.exitCode, 0) << retry.out << retry.err;
  EXPECT_EQ(again[0]->State()["device_name"].toString(), "SHOP-002");

  const CliResult pinned = RunCli({"provision", Plan(), "--port", again[1]->Path() + "=7"});
  ASSERT_EQ(pinned.exitCode, 0) << pinned.out << pinned.err;
  EXPECT_EQ(again[1]->State()["device_name"].toString(), "SHOP-007");
  const Printers next = Start({{}});
  ASSERT_EQ(RunCli({"provision", Plan(), "--port", next[0]->Path()}).exitCode, 0);
  EXPECT_EQ(next[0]->State()["device_name"].toString(), "SHOP-008");

  const CliResult csv = RunCli({"ledger", "export", "--csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  const std::vector<std::string> rows = Lines(csv.out);
  ASSERT_EQ(rows.size(), 6u) << csv.out;
  const char* expected[] = {"1,SHOP-001,ok,", "2,SHOP-002,ok,", "3,SHOP-003,ok,", "7,SHOP-007,ok,", "8,SHOP-008,ok,"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(rows[i + 1].rfind(expected[i], 0), 0u) << rows[i + 1];
  EXPECT_NE(rows[2].find(again[0]->Path()), std::string::npos) << "the port it was retried on: " << rows[2];
}

// Names from a list: a printer whose number has none fails before anything is sent to it,
// the other is provisioned under its listed name.
TEST_F(Provision, APrinterWithoutANameInTheListIsLeftUntouched) {
  std::ofstream(dir_.File("names.csv")) << "number,name\n1,FRONT DESK\n";
  WritePlan("[font]\nfile = lang.bin\n[set]\nnames = names.csv\n[selftest]\n");
  const Printers printers = Start({{}, {}});
  const CliResult run = RunPlan(printers);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  const QJsonObject named = printers[0]->State();
  EXPECT_EQ(named["device_name"].toString(), "FRONT DESK");
  EXPECT_EQ(Image(named, "font")["length"].toInt(), 3000);
  const QJsonObject unnamed = printers[1]->State();
  EXPECT_TRUE(Image(unnamed, "font").isEmpty());
  EXPECT_TRUE(unnamed["commands"].toArray().isEmpty());
  const QJsonArray reported = Report()["printers"].toArray();
  ASSERT_EQ(reported.size(), 2);
  const QJsonArray steps = reported[1].toObject()["steps"].toArray();
  ASSERT_EQ(steps.size(), 1);
  EXPECT_EQ(steps[0].toObject()["message"].toString(), "name: number 2 has no name in names.csv");
}

// A line's stations on one PostgreSQL database, a real server of the suite's own.
class ProvisionOnALine : public Provision {
 protected:
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    if (const std::string why = PostgresServer::WhyNot(); !why.empty()) GTEST_SKIP() << why;
    Provision::SetUp();
    if (!server_) server_ = std::make_unique<PostgresServer>();
    ledger_ = server_->NewDatabase();
  }

  std::string ledger_;
  static std::unique_ptr<PostgresServer> server_;
};

std::unique_ptr<PostgresServer> ProvisionOnALine::server_;

// Two stations at once, a printer failing on each: six numbers, none repeated or skipped; each
// station's retry gives its failed printer's number to the printer now on the bench.
TEST_F(ProvisionOnALine, TwoStationsNumberWithoutAGapAndRetryTheirFailedUnderTheirNumbers) {
  WritePlan("[set]\nname = SHOP-{n:03}\npin = 90817\n[selftest]\n");
  const Printers printers =
      Start({{"--pace"}, {"--fault", "silent"}, {"--pace"}, {"--pace"}, {"--pace"}, {"--fault", "silent"}});
  for (const CliResult& done : TwoRunsAtOnce(printers, ledger_)) EXPECT_EQ(done.exitCode, 1) << done.out << done.err;

  const CliResult json = RunCli({"ledger", "export", "--json", "--ledger", ledger_});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
  ASSERT_EQ(rows.size(), 6) << json.out;
  std::set<QString> names;
  std::map<long long, QString> failedByBatch;
  for (const auto& row : rows) {
    const QJsonObject printer = row.toObject();
    names.insert(printer["name"].toString());
    if (printer["state"].toString() != "ok") failedByBatch[printer["batch"].toInteger()] = printer["name"].toString();
  }
  std::set<QString> expected;
  for (int n = 1; n <= 6; ++n) expected.insert(QString::asprintf("SHOP-%03d", n));
  EXPECT_EQ(names, expected);
  ASSERT_EQ(failedByBatch.size(), 2u) << "one failed printer in each station's batch: " << json.out;

  for (const auto& [batch, name] : failedByBatch) {
    const Printers again = Start({{}});
    const CliResult retry = RunCli(
        {"provision", Plan(), "--ledger", ledger_, "--retry-failed", std::to_string(batch), "--port", again[0]->Path()},
        120000);
    ASSERT_EQ(retry.exitCode, 0) << retry.out << retry.err;
    EXPECT_EQ(again[0]->State()["device_name"].toString(), name);
  }
  const CliResult csv = RunCli({"ledger", "export", "--csv", "--ledger", ledger_});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  const std::vector<std::string> lines = Lines(csv.out);
  ASSERT_EQ(lines.size(), 7u) << csv.out;
  for (int n = 1; n <= 6; ++n)
    EXPECT_EQ(lines[static_cast<std::size_t>(n)].rfind(
                  std::to_string(n) + "," + QString::asprintf("SHOP-%03d", n).toStdString() + ",ok,", 0),
              0u)
        << lines[static_cast<std::size_t>(n)];
}

// A server that cannot be reached stops the run before any printer is touched, with libpq's
// reason and the address without its password.
TEST_F(Provision, ALedgerServerThatCannotBeReachedStopsTheRunWithItsReason) {
  WritePlan("[set]\nname = SHOP-{n:03}\n[selftest]\n");
  const Printers printers = Start({{}});
  const std::string address = "postgresql://line:s3cret@/ledger?host=" + dir_.File("nothing-here");
  const CliResult run = RunCli({"provision", Plan(), "--ledger", address, "--port", printers[0]->Path()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("postgresql://line@/ledger?host="), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << "libpq's reason: " << run.err;
  EXPECT_EQ((run.out + run.err).find("s3cret"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(CountCommand(printers[0]->State(), "+SELFTEST"), 0);
}

// Watching sees only the printers this test starts: they announce themselves in a runtime
// folder of the test's own.
class ProvisionWatch : public Provision {
 protected:
  void SetUp() override {
    Provision::SetUp();
    if (const char* old = ::getenv("XDG_RUNTIME_DIR")) oldRuntime_ = old;
    ::setenv("XDG_RUNTIME_DIR", runtime_.File("").c_str(), 1);
  }
  void TearDown() override {
    if (oldRuntime_.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    Provision::TearDown();
  }

  static bool SelfTested(const QJsonObject& state) { return CountCommand(state, "+SELFTEST") == 1; }

  TempDir runtime_;
  std::string oldRuntime_;
};

TEST_F(ProvisionWatch, PrintersAreNumberedByArrivalAndCtrlCEndsWithTheReport) {
  const Printers before = Start({{"--pace"}});  // there before the watch: left alone
  CliProcess cli({"provision", Plan(), "--watch", "--report", ReportPath()});
  ASSERT_TRUE(cli.WaitForOutput("Watching for printers")) << cli.Output();
  const auto first = std::make_unique<VPrinterProcess>(std::vector<std::string>{"--pace"});
  ASSERT_TRUE(cli.WaitForOutput(first->Path() + ": arrived")) << cli.Output();
  const auto second = std::make_unique<VPrinterProcess>(std::vector<std::string>{"--pace"});
  ASSERT_TRUE(first->WaitForState(SelfTested, 60000)) << cli.Output();
  ASSERT_TRUE(second->WaitForState(SelfTested, 60000)) << cli.Output();
  ASSERT_TRUE(cli.WaitForOutput(": selftest ok", 2)) << cli.Output();

  cli.Interrupt();
  const CliResult run = cli.Wait();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  ExpectShopPrinter(*first, 1);
  ExpectShopPrinter(*second, 2);
  EXPECT_TRUE(before[0]->State()["commands"].toArray().isEmpty());

  const QJsonObject report = Report();
  EXPECT_TRUE(report["ok"].toBool());
  const QJsonArray listed = report["printers"].toArray();
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0].toObject()["port"].toString().toStdString(), first->Path());
  EXPECT_EQ(listed[1].toObject()["name"].toString(), "SHOP-002");
}

// A bench's fixed adapters named by links in a folder, as udev names them in by-path: a new
// port that no link matching --match names is left alone, and said so once.
TEST_F(ProvisionWatch, OnlyNewPortsThatMatchAreProvisionedUnderTheirLinksName) {
  WritePlan("[set]\nname = SHOP-{n:03}\n[selftest]\n");
  ASSERT_EQ(::mkdir(dir_.File("bench").c_str(), 0755), 0);
  const std::string slot = dir_.File("bench/slot-1");
  CliProcess cli({"provision", Plan(), "--watch", "--match", dir_.File("bench/slot-*"), "--report", ReportPath()});
  ASSERT_TRUE(cli.WaitForOutput("Watching for printers")) << cli.Output();
  const auto stranger = std::make_unique<VPrinterProcess>(std::vector<std::string>{});
  const auto matched = std::make_unique<VPrinterProcess>(std::vector<std::string>{});
  ASSERT_EQ(::symlink(matched->Path().c_str(), slot.c_str()), 0);
  ASSERT_TRUE(matched->WaitForState(SelfTested, 60000)) << cli.Output();
  ASSERT_TRUE(cli.WaitForOutput(stranger->Path() + ": ignored: not matched")) << cli.Output();
  ASSERT_TRUE(cli.WaitForOutput(": selftest ok")) << cli.Output();

  cli.Interrupt();
  const CliResult run = cli.Wait();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(matched->State()["device_name"].toString(), "SHOP-001");
  EXPECT_TRUE(stranger->State()["commands"].toArray().isEmpty());
  const QJsonArray listed = Report()["printers"].toArray();
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].toObject()["port"].toString().toStdString(), slot);
  const std::string said = run.out + run.err;
  EXPECT_EQ(said.find("not matched"), said.rfind("not matched")) << "said once: " << said;
}

// Points the bench's link at another tty in one step, as the poll may read it at any time.
void PointLink(const std::string& link, const std::string& target) {
  const std::string next = link + ".next";
  ASSERT_EQ(::symlink(target.c_str(), next.c_str()), 0);
  ASSERT_EQ(::rename(next.c_str(), link.c_str()), 0);
}

// On a fixed adapter the tty stays when the printer behind it is swapped. A link that the test
// points at one virtual printer's pty, then at a pty where nothing answers (the adapter with no
// printer), then at the next printer's, stands in for the adapter; the link's folder is what
// --match names. The link never names a pty the test has let go: the kernel hands its number
// to the next pty opened, perhaps another test's.
TEST_F(ProvisionWatch, PresenceProvisionsEachPrinterPutOnAFixedPortWithTheNextNumber) {
  // The plan gives the printers another rate: a provisioned printer answers only at that one.
  WritePlan("[set]\nnew_baud = 9600\nname = SHOP-{n:03}\n[selftest]\n");
  ASSERT_EQ(::mkdir(dir_.File("bench").c_str(), 0755), 0);
  const std::string slot = dir_.File("bench/slot-1");
  const PtyPair emptyAdapter;
  const auto first = std::make_unique<VPrinterProcess>(std::vector<std::string>{});
  PointLink(slot, first->Path());
  const std::string events = dir_.File("events.jsonl");
  CliProcess cli({"provision", Plan(), "--watch", "--match", dir_.File("bench/slot-*"), "--presence", "--report",
                  ReportPath(), "--events", events});
  ASSERT_TRUE(first->WaitForState(SelfTested, 60000)) << cli.Output();
  ASSERT_TRUE(cli.WaitForOutput(slot + ": PASS - swap the printer")) << cli.Output();
  EXPECT_EQ(first->State()["device_name"].toString(), "SHOP-001");
  // Still there after longer than the silence that means a printer was taken away.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_EQ(cli.Output().find(slot + ": taken away"), std::string::npos) << cli.Output();
  PointLink(slot, emptyAdapter.SlavePath());
  ASSERT_TRUE(cli.WaitForOutput(slot + ": taken away")) << cli.Output();
  first->Stop();
  const auto second = std::make_unique<VPrinterProcess>(std::vector<std::string>{});
  PointLink(slot, second->Path());
  ASSERT_TRUE(second->WaitForState(SelfTested, 60000)) << cli.Output();
  ASSERT_TRUE(cli.WaitForOutput(slot + ": PASS - swap the printer", 2)) << cli.Output();

  cli.Interrupt();
  const CliResult run = cli.Wait();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(second->State()["device_name"].toString(), "SHOP-002");
  // The first printer's PASS came before the second printer answered.
  const std::string said = run.out + run.err;
  const auto pass = said.find(slot + ": PASS - swap the printer");
  const auto answered = said.find(slot + ": a printer answers", said.find(slot + ": a printer answers") + 1);
  ASSERT_NE(answered, std::string::npos) << said;
  EXPECT_LT(pass, answered) << said;
  const QJsonArray listed = Report()["printers"].toArray();
  ASSERT_EQ(listed.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(listed[i].toObject()["port"].toString().toStdString(), slot);
    EXPECT_EQ(listed[i].toObject()["name"].toString(), QString::asprintf("SHOP-%03d", i + 1));
  }
  // A dashboard follows the port as the operator does.
  std::ifstream eventsFile(events, std::ios::binary);
  const std::string eventsText((std::istreambuf_iterator<char>(eventsFile)), std::istreambuf_iterator<char>());
  QStringList states;
  for (const QJsonObject& e : JsonLines(eventsText)) {
    if (e["event"].toString() != "presence") continue;
    EXPECT_EQ(e["port"].toString().toStdString(), slot);
    states << e["state"].toString();
  }
  EXPECT_EQ(states, (QStringList{"answers", "pass", "gone", "answers", "pass"}));
}

// SIGTERM while watching ends the watch at once, by that signal, with the report of the
// printers seen so far written.
TEST_F(ProvisionWatch, SigtermEndsTheWatchWithTheReportWritten) {
  WritePlan("[set]\nname = SHOP-{n:03}\n[selftest]\n");
  CliProcess cli({"provision", Plan(), "--watch", "--report", ReportPath()});
  ASSERT_TRUE(cli.WaitForOutput("Watching for printers")) << cli.Output();
  const auto printer = std::make_unique<VPrinterProcess>(std::vector<std::string>{});
  ASSERT_TRUE(cli.WaitForOutput(": selftest ok")) << cli.Output();
  cli.Signal(SIGTERM);
  const CliResult run = cli.Wait(15000);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, SIGTERM) << run.out << run.err;
  EXPECT_NE(run.err.find("Ended by signal"), std::string::npos) << run.err;
  const QJsonArray listed = Report()["printers"].toArray();
  ASSERT_EQ(listed.size(), 1);
  EXPECT_TRUE(listed[0].toObject()["ok"].toBool());
}

TEST_F(ProvisionWatch, CtrlCLetsTheRunningPrinterEndItsStepAndTheExitSaysItIsNotDone) {
  WritePlan("[set]\nname = SHOP-{n:03}\n[font]\nfile = lang.bin\n[selftest]\n");
  CliProcess cli({"provision", Plan(), "--watch", "--report", ReportPath()});
  ASSERT_TRUE(cli.WaitForOutput("Watching for printers")) << cli.Output();
  const auto printer = std::make_unique<VPrinterProcess>(std::vector<std::string>{"--pace"});
  ASSERT_TRUE(printer->WaitForState([](const QJsonObject& s) { return !s["commands"].toArray().isEmpty(); }, 30000))
      << cli.Output();
  cli.Interrupt();  // in the middle of the parameter transaction
  const CliResult run = cli.Wait();
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  // The step that ran was finished, not cut; the next one never started.
  const QJsonObject state = printer->State();
  EXPECT_EQ(state["device_name"].toString(), "SHOP-001");
  EXPECT_TRUE(state["images"].toArray().isEmpty());
  const QJsonArray listed = Report()["printers"].toArray();
  ASSERT_EQ(listed.size(), 1);
  EXPECT_FALSE(listed[0].toObject()["ok"].toBool());
  EXPECT_EQ(StepNames(listed[0].toObject()).first(), "set");
  EXPECT_TRUE(listed[0].toObject()["steps"][0]["ok"].toBool());
}

}  // namespace
}  // namespace quillon::test
