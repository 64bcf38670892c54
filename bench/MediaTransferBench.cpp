// Media transfer runs of the direct transfer handler against the loopback HTTPS server,
// each beside curl moving the same bytes to the same server in the same run:
// - upload: 200 images of 500 KB and 1,000 files of 10 KB (the handler's batch packages
//   of at most 1 MiB of file data; curl posts the same file bytes grouped the same way,
//   one request per group, in one process);
// - download: 20 files of 5 MB (curl fetches the same 20 addresses into files);
// - the peak memory of one 100 MB download, against the file's size (the reply is held
//   whole in memory, then written with one write).
// The handler figures carry "x_curl": curl's time over the handler's, i.e. the handler's
// throughput as a fraction of curl's.
// - the look-up a saved download makes while it holds the store's write lock: the
//   recorded local files that may stand in its way, found by the download's name, on a
//   store of 1,200 + N media objects with local files; beside it the decoding of every
//   recorded file, as the look-up was before ("x_all": that time over the look-up's).
// - the building of the batch packages at the end of a run's search, for 1,000 to
//   10,000 listed files (nine photos of 500 KB, two to a package, to one clip of 2 MiB
//   that fits none), timed alone; beside it one store read of each listed object, the
//   floor of a building that reads each once ("x_reads": the building's time over the
//   reads'). "us_per_file" is the building's time per file and "growth" that over the
//   same figure at 1,000 files; "cpu_us_per_file" and "cpu_growth" the same in the CPU
//   time of the building's thread, which other processes on a shared machine change less.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>

#include <keldra/DataAdapter.h>
#include <keldra/DatabaseManager.h>
#include <keldra/LoggerUmbo.h>
#include <keldra/MultimediaObject.h>
#include <keldra/ProgressHandler.h>
#include <keldra/Repository.h>
#include <keldra/Static.h>
#include <keldra/SyncAdapter.h>

#include "BenchSupport.h"
#include "support/DbusTestBus.h"
#include "support/HttpsTestServer.h"
#include "support/TestEnv.h"
#include "transfer/DirectTransferHandler.h"
#include "transfer/DirectTransferHandlerImpl.h"
#include "transfer/RequestPackage.h"
#include "transfer/TransferExtension.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using orva::SharedPointer;
using orva::keldra::MultimediaObject;
using orva::keldra::internal::DirectTransferHandler;

const uint64_t kImageSize = 500 * 1024;
const int kImages = 200;
const uint64_t kSmallSize = 10 * 1024;
const int kSmallFiles = 1000;
const uint64_t kDownloadSize = 5 * 1000 * 1000;
const int kDownloads = 20;
const uint64_t kBigSize = 100ull * 1024 * 1024;
const uint64_t kPackageLimit = 1048576;

std::string g_root;
keldra_test::HttpsTestServer* g_server = nullptr;
SharedPointer<orva::keldra::DataAdapter> g_adapter;
SharedPointer<orva::keldra::Repository> g_repo;

struct UploadFile {
  std::string path;
  uint64_t size;
  const char* mime;
};
std::vector<UploadFile> g_uploads;
std::vector<std::string> g_groups;  // the same file bytes grouped as the packages are
std::vector<unsigned int> g_download_ids;
uint64_t g_bytes_uploaded = 0;

class FinalListener : public DirectTransferHandler::Listener {
 public:
  void handle_transfer_progress(orva::ErrorCode status, float,
                                DirectTransferHandler::Phase) override {
    if (status != ORVA_ERROR_KELDRA_IN_PROGRESS) {
      done = true;
      final_status = status;
    }
  }
  bool done = false;
  orva::ErrorCode final_status = 0;
};

orva::keldra::SyncService::SyncParams params() {
  orva::keldra::SyncService::SyncParams p;
  p.service = "personal";
  p.user = "anna";
  p.password = "secret";
  return p;
}

// One run of a fresh handler with |enable| applied; its final status.
orva::ErrorCode run_handler(const std::function<void(DirectTransferHandler&)>& enable) {
  orva::ErrorCode error = 0;
  SharedPointer<DirectTransferHandler> handler = DirectTransferHandler::create(g_adapter, &error);
  if (!handler.is_valid()) return error;
  enable(*handler);
  FinalListener listener;
  handler->start(params(), "bench-device", listener);
  while (!listener.done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return listener.final_status;
}

void write_random(const std::string& path, uint64_t size, std::mt19937& random) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  keldra_test::write_file(path, bytes);
}

unsigned int add_media(const std::string& local, const char* mime, uint64_t size,
                       const std::string& remote, unsigned long long global_id) {
  MultimediaObject m;
  if (!local.empty()) {
    m.local_uri().set_url(orva::ustring(local));
    m.local_uri().set_mime(mime);
    m.local_info().set_file_size(size);
  } else {
    m.remote_uri().set_url(orva::ustring(remote));
    m.remote_uri().set_mime(mime);
  }
  orva::keldra::Object& o = *m.object();
  o.set_name(std::string("bench"));
  o.set_service(std::string("personal"));
  orva::ErrorCode r;
  if (global_id != 0) {
    o.set_global_id(global_id);
    r = g_adapter->sync_adapter()->add_object(o);
  } else {
    r = g_repo->insert_object(o);
  }
  return r == 0 ? o.get_local_id() : 0;
}

// Groups the upload files first fit in list order, at most 1 MiB each, as the batch
// packages do, and writes each group's bytes as one file for curl.
void make_groups() {
  std::vector<size_t> left;
  for (size_t i = 0; i < g_uploads.size(); ++i) left.push_back(i);
  int n = 0;
  while (!left.empty()) {
    uint64_t total = 0;
    std::string bytes;
    std::vector<size_t> rest;
    for (size_t i : left) {
      if (total + g_uploads[i].size <= kPackageLimit) {
        total += g_uploads[i].size;
        bytes += keldra_test::read_file(g_uploads[i].path);
      } else {
        rest.push_back(i);
      }
    }
    const std::string path = g_root + "/groups/" + std::to_string(++n);
    keldra_test::write_file(path, bytes);
    g_groups.push_back(path);
    left.swap(rest);
  }
}

bool run_curl(benchmark::State& state, const QStringList& args) {
  QProcess curl;
  curl.start(QStringLiteral("curl"), args);
  if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
    state.SkipWithError("curl failed");
    return false;
  }
  return true;
}

QStringList curl_start() {
  return {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-k"), QStringLiteral("-H"),
          QStringLiteral("Expect:")};
}

void BM_CurlUpload(benchmark::State& state) {
  QStringList args = curl_start();
  for (size_t i = 0; i < g_groups.size(); ++i) {
    if (i > 0)
      args << QStringLiteral("--next") << QStringLiteral("-s") << QStringLiteral("-f")
           << QStringLiteral("-k") << QStringLiteral("-H") << QStringLiteral("Expect:");
    args << QStringLiteral("-H") << QStringLiteral("Content-Type: application/zip")
         << QStringLiteral("--data-binary") << QString::fromStdString("@" + g_groups[i])
         << QStringLiteral("-o") << QStringLiteral("/dev/null")
         << QString::fromStdString(g_server->url("/upload"));
  }
  for (auto _ : state) {
    if (!run_curl(state, args)) break;
  }
  state.SetBytesProcessed(state.iterations() * int64_t(g_bytes_uploaded));
}

void BM_HandlerUpload(benchmark::State& state) {
  for (auto _ : state) {
    // The replies leave every remote url empty: each run uploads every file again.
    const orva::ErrorCode r = run_handler([](DirectTransferHandler& h) { h.enable_mmf_upload(); });
    if (r != 0) {
      state.SkipWithError("upload run failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t(g_bytes_uploaded));
}

void BM_CurlDownload(benchmark::State& state) {
  QStringList args = curl_start();
  for (int i = 0; i < kDownloads; ++i) {
    args << QStringLiteral("-o") << QString::fromStdString(g_root + "/curl/f" + std::to_string(i))
         << QString::fromStdString(g_server->url("/dl/" + std::to_string(i)));
  }
  QDir().mkpath(QString::fromStdString(g_root + "/curl"));
  for (auto _ : state) {
    if (!run_curl(state, args)) break;
  }
  state.SetBytesProcessed(state.iterations() * kDownloads * int64_t(kDownloadSize));
}

// The download objects afresh: only on the server.
void reset_downloads() {
  for (unsigned int id : g_download_ids) g_repo->remove_object(id);
  g_download_ids.clear();
  for (int i = 0; i < kDownloads; ++i) {
    g_download_ids.push_back(add_media("", "application/octet-stream", 0,
                                       g_server->url("/dl/" + std::to_string(i)), 70000 + i));
  }
}

void BM_HandlerDownload(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    reset_downloads();
    state.ResumeTiming();
    const orva::ErrorCode r =
        run_handler([](DirectTransferHandler& h) { h.enable_mmf_download(); });
    if (r != 0) {
      state.SkipWithError("download run failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * kDownloads * int64_t(kDownloadSize));
}

void BM_HandlerDownload100MBPeakMemory(benchmark::State& state) {
  double peak_mb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const unsigned int id =
        add_media("", "application/octet-stream", 0, g_server->url("/big"), 80001);
    keldra_test::PeakMemory memory;  // the peak counts from here
    if (!memory.start()) {
      g_repo->remove_object(id);
      state.SkipWithError("the peak memory cannot be measured here");
      break;
    }
    state.ResumeTiming();
    const orva::ErrorCode r =
        run_handler([](DirectTransferHandler& h) { h.enable_mmf_download(); });
    state.PauseTiming();
    peak_mb = static_cast<double>(memory.growth_kib()) / 1024.0;
    g_repo->remove_object(id);
    state.ResumeTiming();
    if (r != 0) {
      state.SkipWithError("download run failed");
      break;
    }
  }
  state.counters["peak_MB"] = peak_mb;
  state.counters["file_MB"] = static_cast<double>(kBigSize) / (1024.0 * 1024.0);
  state.counters["peak_per_file"] = peak_mb * 1024.0 * 1024.0 / static_cast<double>(kBigSize);
  state.SetBytesProcessed(state.iterations() * int64_t(kBigSize));
}

// The files listed for the building figures: made once, the first N of them listed.
const int kBuildFiles = 10000;
const uint64_t kPhotoSize = 512000;
const uint64_t kClipSize = 2 * kPackageLimit;
std::vector<unsigned int> g_build_ids;

bool make_build_files() {
  if (!g_build_ids.empty()) return true;
  QDir().mkpath(QString::fromStdString(g_root + "/build"));
  if (g_repo->begin_transaction(false) != 0) return false;
  bool ok = true;
  for (int i = 0; ok && i < kBuildFiles; ++i) {
    const bool clip = i % 10 == 9;
    const uint64_t size = clip ? kClipSize : kPhotoSize;
    const std::string path = g_root + "/build/" + std::to_string(i) + (clip ? ".mp4" : ".jpg");
    // Sparse: the building only looks the files up; their bytes are read when sent.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ok = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (fd >= 0) ::close(fd);
    const unsigned int id =
        ok ? add_media(path, clip ? "video/mp4" : "image/jpeg", size, "", 0) : 0;
    ok = id != 0;
    g_build_ids.push_back(id);
  }
  return g_repo->end_transaction(ok ? 0 : 1) == 0 && ok;
}

// After the largest building figure: the look-up figures count only their own files.
void remove_build_files() {
  if (g_repo->begin_transaction(false) != 0) return;
  for (unsigned int id : g_build_ids) g_repo->remove_object(id);
  g_repo->end_transaction(0);
  g_build_ids.clear();
}

// The CPU time of the calling thread: on a shared machine it counts the building alone,
// not the time other processes take the core.
double thread_cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A handler whose run ends right after the batch packages are built, timing that alone.
class BuildTimer : public orva::keldra::internal::DirectTransferHandlerImpl {
 public:
  explicit BuildTimer(const SharedPointer<orva::keldra::DataAdapter>& adapter)
      : DirectTransferHandlerImpl(adapter) {}
  double seconds = 0;
  double cpu_seconds = 0;
  size_t packages = 0;
  orva::ErrorCode built = -1;

 protected:
  orva::ErrorCode create_batch_request_packages(
      std::vector<SharedPointer<orva::keldra::internal::RequestPackage>>& out) override {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    built = DirectTransferHandlerImpl::create_batch_request_packages(out);
    cpu_seconds = thread_cpu_seconds() - cpu_start;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    packages = out.size();
    return ORVA_ERROR_KELDRA_CANCELLED;  // nothing is sent
  }
};

bool listed_build_files(benchmark::State& state, std::vector<unsigned int>& ids) {
  if (!make_build_files()) {
    state.SkipWithError("files not made");
    return false;
  }
  ids.assign(g_build_ids.begin(), g_build_ids.begin() + state.range(0));
  return true;
}

void BM_BatchBuild(benchmark::State& state) {
  std::vector<unsigned int> ids;
  if (!listed_build_files(state, ids)) {
    for (auto _ : state) {
    }
    return;
  }
  const auto build = [&ids]() {
    SharedPointer<BuildTimer> handler(new BuildTimer(g_adapter));
    handler->enable_mmf_upload();
    handler->set_local_objects_filter(ids, 0);
    FinalListener listener;
    handler->start(params(), "bench-device", listener);
    while (!listener.done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return handler;
  };
  // Untimed first: the first building of a size takes fresh pages for its packages
  // (about 14 KiB each), which would weigh on the large sizes' few iterations alone.
  build();
  size_t packages = 0;
  double cpu_seconds = 0;
  for (auto _ : state) {
    SharedPointer<BuildTimer> handler = build();
    if (handler->built != 0) {
      state.SkipWithError("building failed");
      break;
    }
    state.SetIterationTime(handler->seconds);
    cpu_seconds += handler->cpu_seconds;
    packages = handler->packages;
  }
  state.counters["packages"] = static_cast<double>(packages);
  state.counters["cpu_us_per_file"] = benchmark::Counter(
      cpu_seconds * 1e6 / static_cast<double>(ids.size()), benchmark::Counter::kAvgIterations);
  if (state.range(0) == kBuildFiles) remove_build_files();
}

// One read of each listed object and its recorded size.
void BM_BatchReads(benchmark::State& state) {
  std::vector<unsigned int> ids;
  if (!listed_build_files(state, ids)) {
    for (auto _ : state) {
    }
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    uint64_t bytes = 0;
    for (unsigned int id : ids) {
      SharedPointer<orva::keldra::Object> object(new orva::keldra::Object());
      if (g_repo->get_object(id, *object) != 0) {
        state.SkipWithError("read failed");
        break;
      }
      MultimediaObject m;
      m.attach(object);
      bytes += m.local_info().get_file_size();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// Media objects with local files added by the look-up figures (after every run above,
// which they would change).
int g_recorded_added = 0;

bool add_recorded_files(int n) {
  if (g_recorded_added >= n) return true;
  // One transaction: one commit for all of them.
  if (g_repo->begin_transaction(false) != 0) return false;
  bool ok = true;
  for (; ok && g_recorded_added < n; ++g_recorded_added) {
    ok = add_media(g_root + "/media/kept" + std::to_string(g_recorded_added) + ".jpg", "image/jpeg",
                   1, "", 0) != 0;
  }
  return g_repo->end_transaction(ok ? 0 : 1) == 0 && ok;
}

// |name| empty: every recorded file, decoded (the look-up before).
void recorded_files(benchmark::State& state, const std::string& name) {
  SharedPointer<orva::keldra::internal::TransferExtension> ext =
      orva::keldra::internal::TransferExtension::create(g_adapter);
  if (!add_recorded_files(static_cast<int>(state.range(0))) || !ext.is_valid()) {
    state.SkipWithError("store not filled");
    for (auto _ : state) {
    }
    return;
  }
  size_t found = 0;
  for (auto _ : state) {
    std::vector<std::string> files;
    if (ext->get_local_files(name, files) != 0) {
      state.SkipWithError("look-up failed");
      break;
    }
    found = files.size();
  }
  state.counters["files"] = static_cast<double>(found);
}

void BM_RecordedFilesAll(benchmark::State& state) { recorded_files(state, std::string()); }
void BM_RecordedFilesByName(benchmark::State& state) { recorded_files(state, "md70001"); }

// Pairs each handler figure with curl's figure of the same traffic, run just before it,
// and the look-up by name with the decoding of every file on the same store.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> out = runs;
    for (Run& run : out) {
      if (run.iterations == 0 || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const double per_iteration = run.GetAdjustedRealTime();
      const std::string& function = run.run_name.function_name;
      if (function == "BM_BatchReads") {
        reads_[run.run_name.args] = per_iteration;
      } else if (function == "BM_BatchBuild") {
        const double files = std::stod(run.run_name.args);
        const double us_per_file = per_iteration * 1000.0 / files;
        const double cpu_per_file = run.counters["cpu_us_per_file"];
        if (files == 1000) {
          build_per_file_1000_ = us_per_file;
          build_cpu_per_file_1000_ = cpu_per_file;
        }
        run.counters["us_per_file"] = benchmark::Counter(us_per_file);
        if (build_per_file_1000_ > 0 && build_cpu_per_file_1000_ > 0) {
          run.counters["growth"] = benchmark::Counter(us_per_file / build_per_file_1000_);
          run.counters["cpu_growth"] = benchmark::Counter(cpu_per_file / build_cpu_per_file_1000_);
        }
        auto it = reads_.find(run.run_name.args);
        if (it != reads_.end() && it->second > 0)
          run.counters["x_reads"] = benchmark::Counter(per_iteration / it->second);
      } else if (name.rfind("BM_RecordedFilesAll", 0) == 0) {
        all_[name.substr(19)] = per_iteration;
      } else if (name.rfind("BM_RecordedFilesByName", 0) == 0) {
        auto it = all_.find(name.substr(22));
        if (it != all_.end() && per_iteration > 0) {
          run.counters["x_all"] = benchmark::Counter(it->second / per_iteration);
        }
      } else if (name.rfind("BM_Curl", 0) == 0) {
        curl_[name.substr(7)] = per_iteration;
      } else if (name.rfind("BM_Handler", 0) == 0) {
        auto it = curl_.find(name.substr(10));
        if (it != curl_.end() && per_iteration > 0) {
          run.counters["x_curl"] = benchmark::Counter(it->second / per_iteration);
        }
      }
    }
    ConsoleReporter::ReportRuns(out);
  }

 private:
  std::map<std::string, double> curl_;
  std::map<std::string, double> all_;
  std::map<std::string, double> reads_;
  double build_per_file_1000_ = 0;
  double build_cpu_per_file_1000_ = 0;
};

struct InitDone : orva::keldra::ProgressHandler {
  void handle_progress(float, orva::ErrorCode s) override {
    status = s;
    done = true;
  }
  orva::ErrorCode status = -1;
  bool done = false;
};

}  // namespace

BENCHMARK(BM_CurlUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandlerUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_HandlerDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_HandlerDownload100MBPeakMemory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
// The baselines first: the building figures take their ratio when reported.
BENCHMARK(BM_BatchReads)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_BatchBuild)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);
// Each size's pair on the same store: the store only grows.
BENCHMARK(BM_RecordedFilesAll)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordedFilesByName)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordedFilesAll)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordedFilesByName)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // A folder of its own for HOME and TMPDIR, and no logging.
  const char* base = std::getenv("TMPDIR");
  g_root = std::string(base && *base ? base : "/tmp") + "/keldra-bench-XXXXXX";
  if (!mkdtemp(&g_root[0])) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("HOME", g_root.c_str(), 1);
  setenv("TMPDIR", g_root.c_str(), 1);
  orva::keldra::internal::LoggerUmbo::set_level_file_path(g_root + "/no_log_level");

  QCoreApplication app(argc, argv);
  int rc = 0;
  {
    keldra_test::DbusTestBus& bus = keldra_test::DbusTestBus::shared();
    keldra_test::HttpsTestServer server;
    server.set_record_bodies(false);

    std::mt19937 random(23);
    for (int i = 0; i < kImages; ++i) {
      const std::string path = g_root + "/media/img" + std::to_string(i) + ".jpg";
      write_random(path, kImageSize, random);
      g_uploads.push_back({path, kImageSize, "image/jpeg"});
    }
    for (int i = 0; i < kSmallFiles; ++i) {
      const std::string path = g_root + "/media/note" + std::to_string(i) + ".bin";
      write_random(path, kSmallSize, random);
      g_uploads.push_back({path, kSmallSize, "application/octet-stream"});
    }
    for (const UploadFile& f : g_uploads) g_bytes_uploaded += f.size;
    make_groups();
    write_random(g_root + "/download.bin", kDownloadSize, random);
    write_random(g_root + "/big.bin", kBigSize, random);

    keldra_test::HttpsTestServer::Reply file;
    file.content_type = "application/octet-stream";
    file.body_file = g_root + "/download.bin";
    server.answer("GET", "/dl/*", file);
    keldra_test::HttpsTestServer::Reply big = file;
    big.body_file = g_root + "/big.bin";
    server.answer("GET", "/big", big);

    if (!bus.running() || !server.start()) {
      std::fprintf(stderr, "bus or loopback server: %s %s\n", bus.error().c_str(),
                   server.error().c_str());
      rc = 1;
    } else {
      // Before the store takes its settings: the sync server is the loopback one.
      server.redirect_sync_server();
      g_server = &server;
      SharedPointer<orva::keldra::Static> statics = orva::keldra::Static::instance();
      g_adapter = orva::keldra::DatabaseManager::open("personal");
      InitDone init;
      g_adapter->init(init);
      while (!init.done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      g_repo = g_adapter->repository();

      std::string reply;
      for (const UploadFile& f : g_uploads) {
        const unsigned int id = add_media(f.path, f.mime, f.size, "", 0);
        // No url: the remote url stays empty and the next run uploads the file again.
        reply += "F:mu" + std::to_string(id) + ":0;";
      }
      reply += "R:OK;";
      keldra_test::HttpsTestServer::Reply stored;
      stored.body = reply;
      server.answer("POST", "/upload", stored);

      benchmark::Initialize(&argc, argv);
      RatioReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      g_server = nullptr;
      g_repo.release();
      g_adapter.release();
      statics.release();
    }
  }
  QDir(QString::fromStdString(g_root)).removeRecursively();
  return rc;
}
