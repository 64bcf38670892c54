// The development sync server of the README and the programs pointed at it, run as the
// pages give them, each case in a new home against a staged install of this build with
// keldservice on a private bus. The README's server commands start the loopback HTTPS
// server; then the README's commands build the debug library stand-in and the README's
// sync program and run it with the stand-in preloaded, or doc/qml.md's commands do the
// same for the `qml` tool running the page's example. What each program prints must be
// what its page shows, and the server must have received the one upload it answered.
// The commands run with sh, from a folder that stands for the top of the source tree
// (its `tests` is the source tree's), so nothing is written into the source tree.
//
// The pages' blocks are taken out at configure time (tests/system/CMakeLists.txt, with
// cmake/FencedBlock.cmake) into the files named by the DEV_* definitions.
#include "StagedInstall.h"
#include "support/DbusTestBus.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace keldra_test {
namespace {

const int kServerStartMs = 30000;
const int kProgramMs = 240000;  // builds a program, then runs it

// The README's server commands, run with sh in a process group of their own, led by a
// small guard process of this test: closing the guard's pipe, or the death of the test
// process, makes it end the group (the server, the shell and tee) and reap the shell.
class DocumentedServer {
 public:
  DocumentedServer(const std::string& commands, const QProcessEnvironment& env,
                   const std::string& folder) {
    int out[2], control[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0) {
      m_error = "pipe failed";
      return;
    }
    std::vector<std::string> env_text;
    for (const QString& e : env.toStringList()) env_text.push_back(e.toStdString());
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const char* argv[] = {"/bin/sh", "-c", commands.c_str(), nullptr};
    const pid_t parent = getpid();
    m_guard = fork();
    if (m_guard == 0) {
      // The guard: only async-signal-safe calls from here on.
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGHUP);
      if (getppid() != parent) _exit(127);
      close(control[1]);
      const pid_t shell = fork();
      if (shell == 0) {
        signal(SIGHUP, SIG_DFL);
        if (chdir(folder.c_str()) != 0 || dup2(out[1], STDOUT_FILENO) < 0) _exit(127);
        execve(argv[0], const_cast<char* const*>(argv), envp.data());
        _exit(127);
      }
      // The guard stays while it ends the others; SIGHUP (the test process died)
      // interrupts the poll like the closed pipe.
      signal(SIGTERM, SIG_IGN);
      struct sigaction hup = {};
      hup.sa_handler = [](int) {};
      sigaction(SIGHUP, &hup, nullptr);
      int status = 0;
      while (waitpid(shell, &status, WNOHANG) == 0) {
        pollfd p = {control[0], POLLIN, 0};
        if (poll(&p, 1, 100) != 0) {
          kill(0, SIGTERM);
          for (int i = 0; i < 500 && waitpid(shell, &status, WNOHANG) == 0; ++i) {
            poll(nullptr, 0, 10);
          }
          kill(0, SIGKILL);
        }
      }
      _exit(0);
    }
    close(out[1]);
    close(control[0]);
    m_out = out[0];
    m_control = control[1];
    if (m_guard < 0) {
      m_error = "fork failed";
      return;
    }
    setpgid(m_guard, m_guard);  // either side may win the race; both set the same
    m_port = first_line(kServerStartMs);
    if (m_port.empty()) m_error = "the server printed no port within the time limit";
  }

  ~DocumentedServer() {
    if (m_control >= 0) close(m_control);
    if (m_guard > 0) {
      int status = 0;
      for (int i = 0; i < 1000 && waitpid(m_guard, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (waitpid(m_guard, &status, WNOHANG) == 0) {
        kill(-m_guard, SIGKILL);
        waitpid(m_guard, &status, 0);
      }
    }
    if (m_out >= 0) close(m_out);
  }

  // The server's first line, its port; empty when it gave none.
  const std::string& port() const { return m_port; }
  const std::string& error() const { return m_error; }

 private:
  std::string first_line(int ms) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p = {m_out, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(m_out, &c, 1) != 1) return std::string();
      if (c == '\n') return line;
      line.push_back(c);
    }
    return std::string();
  }

  pid_t m_guard = -1;
  int m_out = -1;
  int m_control = -1;
  std::string m_port;
  std::string m_error;
};

// The requests in the server's record, as "METHOD path Authorization".
std::vector<std::string> recorded_requests(const std::string& server_folder) {
  std::vector<std::string> out;
  const QString record = QString::fromStdString(read_file(server_folder + "/record.jsonl"));
  for (const QString& line : record.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
    if (entry.value(QStringLiteral("kind")).toString() != QLatin1String("request")) continue;
    QString authorization;
    for (const QJsonValue& h : entry.value(QStringLiteral("headers")).toArray()) {
      if (h.toArray().at(0).toString().compare(QLatin1String("Authorization"),
                                               Qt::CaseInsensitive) == 0) {
        authorization = h.toArray().at(1).toString();
      }
    }
    out.push_back((entry.value(QStringLiteral("method")).toString() + " " +
                   entry.value(QStringLiteral("path")).toString() + " " + authorization)
                      .toStdString());
  }
  return out;
}

class DevelopmentServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const StagedInstall& install = StagedInstall::of(DEV_CMAKE, DEV_BUILD_DIR);
    ASSERT_TRUE(install.installed) << install.error;
    const QString stage = install.prefix;
    ASSERT_TRUE(m_bus.start()) << m_bus.error();
    ASSERT_GT(
        m_bus.start_program((stage + "/bin/keldservice").toStdString(), DbusTestBus::kRelayService),
        0)
        << m_bus.error();
    // A new home, whose store is new, and the folder the pages' commands run in.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_home = QString::fromStdString(home_dir()) + "/" + info->name();
    m_top = m_home + "/source";
    ASSERT_TRUE(QDir().mkpath(m_top));
    ASSERT_TRUE(QFile::link(QStringLiteral(DEV_SOURCE_DIR "/tests"), m_top + "/tests"));

    m_env = QProcessEnvironment::systemEnvironment();
    const QString lib = stage + "/" DEV_LIBDIR;
    const QString old = m_env.value(QStringLiteral("LD_LIBRARY_PATH"));
    m_env.insert(QStringLiteral("LD_LIBRARY_PATH"), lib + (old.isEmpty() ? "" : ":" + old));
    m_env.insert(QStringLiteral("PKG_CONFIG_PATH"), lib + "/pkgconfig");
    m_env.insert(QStringLiteral("QML2_IMPORT_PATH"),
                 QDir::isAbsolutePath(QStringLiteral(DEV_QML_DIR)) ? QStringLiteral(DEV_QML_DIR)
                                                                   : stage + "/" DEV_QML_DIR);
    m_env.insert(QStringLiteral("HOME"), m_home);
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + "/.config");
    m_env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    m_env.remove(QStringLiteral("KELDRA_TEST_SYNC_URI"));
    // In a sanitizer build the library needs the sanitizer's runtime loaded first; the
    // pages' commands add the stand-in to what LD_PRELOAD holds. The programs built as
    // the README says are not instrumented, nor is the `qml` tool: no leak check there.
    m_env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DEV_PRELOAD));
    m_env.insert(QStringLiteral("ASAN_OPTIONS"),
                 m_env.value(QStringLiteral("ASAN_OPTIONS")) + ":detect_leaks=0");
  }

  // Starts the README's server and checks what its commands made.
  void start_server() {
    m_server.reset(
        new DocumentedServer(read_file(DEV_SERVER_COMMANDS), m_env, m_top.toStdString()));
    ASSERT_EQ("", m_server->error());
    ASSERT_GT(std::atoi(m_server->port().c_str()), 0) << m_server->port();
    // tee writes the line to its standard output first, then to the file.
    const std::string port_file = server_folder() + "/port";
    EXPECT_TRUE(wait_until([&] { return read_file(port_file) == m_server->port() + "\n"; }))
        << read_file(port_file);
    // The script's one rule answers with the reply doc/qml.md shows, byte for byte.
    const QJsonObject script =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(read_file(server_folder() + "/script.json")))
            .object();
    const QJsonArray rules = script.value(QStringLiteral("rules")).toArray();
    ASSERT_EQ(1, rules.size());
    EXPECT_EQ(read_file(DEV_REPLY),
              rules.at(0).toObject().value(QStringLiteral("body")).toString().toStdString() + "\n");
  }

  // Runs |commands| with sh in the top folder; false when they did not end in time.
  bool run(const std::string& commands, QProcess& shell) {
    shell.setProcessEnvironment(m_env);
    shell.setWorkingDirectory(m_top);
    shell.start(QStringLiteral("/bin/sh"), {"-c", QString::fromStdString(commands)});
    if (!shell.waitForStarted(30000)) return false;
    if (shell.waitForFinished(kProgramMs)) return true;
    shell.kill();
    shell.waitForFinished(5000);
    return false;
  }

  std::string server_folder() const { return m_home.toStdString() + "/keldra-server"; }

  DbusTestBus m_bus;
  QString m_home;
  QString m_top;
  QProcessEnvironment m_env;
  std::unique_ptr<DocumentedServer> m_server;
};

// The README's sync program, built and run by the README's commands: the server answers
// three of its four places, and the program finds the fourth still to be sent.
TEST_F(DevelopmentServer, TheReadmesProgramSyncsWithIt) {
  ASSERT_NO_FATAL_FAILURE(start_server());
  ASSERT_TRUE(write_file(m_top.toStdString() + "/upload.cpp", read_file(DEV_UPLOAD_PROGRAM)));
  QProcess shell;
  ASSERT_TRUE(run(read_file(DEV_POINT_COMMANDS) + read_file(DEV_UPLOAD_COMMANDS), shell))
      << shell.readAllStandardError().toStdString();
  const std::string errors = shell.readAllStandardError().toStdString();
  EXPECT_EQ(QProcess::NormalExit, shell.exitStatus()) << errors;
  EXPECT_EQ(0, shell.exitCode()) << errors;
  EXPECT_EQ(read_file(DEV_UPLOAD_OUTPUT), shell.readAllStandardOutput().toStdString()) << errors;
  EXPECT_EQ(std::vector<std::string>(
                {"POST /upload Basic " + QByteArray("anna:secret").toBase64().toStdString()}),
            recorded_requests(server_folder()));
}

// doc/qml.md's example in the `qml` tool, pointed at the server by the page's commands.
TEST_F(DevelopmentServer, TheQmlExampleSyncsWithIt) {
  ASSERT_NO_FATAL_FAILURE(start_server());
  ASSERT_TRUE(write_file(m_top.toStdString() + "/example.qml", read_file(DEV_QML_EXAMPLE)));
  QProcess shell;
  ASSERT_TRUE(run(read_file(DEV_QML_COMMANDS), shell))
      << shell.readAllStandardError().toStdString();
  const QByteArray errors = shell.readAllStandardError();
  EXPECT_EQ(QProcess::NormalExit, shell.exitStatus()) << errors.toStdString();
  EXPECT_EQ(0, shell.exitCode()) << errors.toStdString();
  EXPECT_EQ(read_file(DEV_QML_OUTPUT), lines_with(errors, QStringLiteral("qml: ")))
      << errors.toStdString();
  EXPECT_EQ(std::vector<std::string>(
                {"POST /upload Basic " + QByteArray("anna:secret").toBase64().toStdString()}),
            recorded_requests(server_folder()));
}

}  // namespace
}  // namespace keldra_test
