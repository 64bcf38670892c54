// What the tests that run the pages' programs share: a staged install of this build,
// found as an application finds an install, and a program's output lines.
#pragma once

#include "support/TestEnv.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace keldra_test {

// `cmake --install` of the build tree into "stage" under the test process's home, made
// at the first call of a test binary; later calls give the same install.
struct StagedInstall {
  static const StagedInstall& of(const char* cmake, const char* build_dir) {
    static const StagedInstall install(cmake, build_dir);
    return install;
  }

  QString prefix;
  bool installed = false;
  std::string error;  // cmake's standard error when the install failed

 private:
  StagedInstall(const char* cmake, const char* build_dir)
      : prefix(QString::fromStdString(home_dir()) + "/stage") {
    QProcess install;
    install.start(QString::fromUtf8(cmake), {"--install", build_dir, "--prefix", prefix});
    installed = install.waitForFinished(170000) && install.exitStatus() == QProcess::NormalExit &&
                install.exitCode() == 0;
    if (!installed) error = install.readAllStandardError().toStdString();
  }
};

// The lines of |output| that begin with |prefix|, each ended by a line end.
inline std::string lines_with(const QByteArray& output, const QString& prefix) {
  std::string out;
  for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
    if (line.startsWith(prefix)) out += line.toStdString() + "\n";
  }
  return out;
}

}  // namespace keldra_test
