// The media upload of a direct-transfer run: the batch packages built at the end of the
// search, BATCH FORWARD, FORWARD with its sub-phases (one-file packages, images posted
// bare, the scaling path) and the "F" reply lines.
#include "transfer/DirectTransferHandlerImpl.h"
#include "transfer/DirectTransferLog.h"
#include "transfer/RequestPackage.h"

#include <keldra/LoggerUmbo.h>
#include <keldra/MultimediaObject.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <sys/stat.h>

namespace orva {
namespace keldra {
namespace internal {

namespace {

using namespace transfer_log;

// Allocates without throwing. A failed allocation gives a pointer whose is_valid() is false, and
// every caller checks that and returns ORVA_ERROR_OUT_OF_MEMORY.
ObjectPtr new_object() { return ObjectPtr(new (std::nothrow) Object()); }

// Dereferences |object|, so it must be valid. Objects of any other class are counted done or
// skipped by the callers, never uploaded.
bool is_multimedia(const ObjectPtr& object) { return object->get_class_name() == kMultimedia; }

// The local and remote file facts of a multimedia object.
struct MediaFacts {
  std::string local_url;  // UTF-8: the local file's path
  std::string local_mime;
  std::string remote_url;
  uint64_t local_size = 0;
  // True for a file with a local path that has no remote url yet. It decides whether the batch
  // path, the bare-post path or the image split touches the object at all.
  bool needs_upload() const { return !local_url.empty() && remote_url.empty(); }
};

// Reads every fact through a MultimediaObject view attached to |object|. local_size is the stored
// size. When that is 0, offer_batch_file measures the file itself instead.
MediaFacts media_facts(const ObjectPtr& object) {
  MultimediaObject view;
  view.attach(object);
  MediaFacts facts;
  orva::ustring url;
  view.local_uri().get_url(url);
  facts.local_url = url.to_utf8();
  view.local_uri().get_mime(facts.local_mime);
  orva::ustring remote;
  view.remote_uri().get_url(remote);
  facts.remote_url = remote.to_utf8();
  facts.local_size = view.local_info().get_file_size();
  return facts;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Batch packages.

// The listed files while the batch packages are built: which are still listed, and the
// size each had when last read. The first package's walk reads every file; later walks
// look only at the files whose size fits the room left, found by a descent in a tree of
// least sizes, and read each again before it goes in. So the building costs at most
// about two reads per file, where reading the whole list again for each package cost
// files x packages.
class DirectTransferHandlerImpl::BatchFiles {
 public:
  // Returned by first_fitting when no listed file fits.
  static constexpr size_t npos = static_cast<size_t>(-1);

  // Every file starts listed and unread. m_leaves is rounded up to the next power of two at or
  // above the count; for example, 5 ids give 8 leaves and a 16-node tree. All leaves start at
  // kNoSize, so no file fits any room until set_size has recorded its size. With no ids, m_leaves
  // stays 1.
  explicit BatchFiles(const std::vector<unsigned int>& ids)
      : m_ids(ids), m_listed(ids.size(), true), m_left(ids.size()) {
    while (m_leaves < ids.size()) m_leaves <<= 1;
    m_least.assign(2 * m_leaves, kNoSize);
  }

  size_t count() const { return m_ids.size(); }
  size_t left() const { return m_left; }
  unsigned int id(size_t index) const { return m_ids[index]; }
  bool listed(size_t index) const { return m_listed[index]; }
  // Every listed file has been read: later walks may go by the sizes.
  bool all_read() const { return m_all_read; }
  void set_all_read() { m_all_read = true; }

  // Records the size last read, so the descent can find this file once its size fits the room
  // left.
  void set_size(size_t index, uint64_t size) { set_least(index, size); }
  // Callers drop only listed indexes. A second drop of the same index would count the file out of
  // m_left twice.
  void drop(size_t index) {
    m_listed[index] = false;
    --m_left;
    set_least(index, kNoSize);
  }
  // The first listed file at |from| or after whose size is at most |room|, or npos.
  size_t first_fitting(size_t from, uint64_t room) const {
    // The root is node 1, covering leaves [0, m_leaves). Padding leaves past count() hold kNoSize
    // and so never match.
    return find(1, 0, m_leaves, from, room);
  }
  // Keeps the original order of the ids, minus the dropped ones.
  std::vector<unsigned int> listed_ids() const {
    std::vector<unsigned int> ids;
    ids.reserve(m_left);
    for (size_t i = 0; i < m_ids.size(); ++i) {
      if (m_listed[i]) ids.push_back(m_ids[i]);
    }
    return ids;
  }

 private:
  // Dropped, or not read yet: fits no room.
  static constexpr uint64_t kNoSize = std::numeric_limits<uint64_t>::max();

  // Writes the leaf, then recomputes each ancestor up to the root as the lesser of its two
  // children. For example, with 4 leaves, index 2 updates nodes 6, 3 and 1. The cost is
  // log2(m_leaves) steps.
  void set_least(size_t index, uint64_t size) {
    size_t node = m_leaves + index;
    m_least[node] = size;
    for (node /= 2; node > 0; node /= 2)
      m_least[node] = std::min(m_least[2 * node], m_least[2 * node + 1]);
  }
  // Node |node| covers the files [lo, hi).
  size_t find(size_t node, size_t lo, size_t hi, size_t from, uint64_t room) const {
    if (hi <= from || m_least[node] > room) return npos;
    if (hi - lo == 1) return lo;
    const size_t mid = lo + (hi - lo) / 2;
    const size_t left = find(2 * node, lo, mid, from, room);
    return left != npos ? left : find(2 * node + 1, mid, hi, from, room);
  }

  // The ids in list order. Every index used by this class refers to this vector.
  std::vector<unsigned int> m_ids;
  // Starts all true. drop is the only place that clears an entry.
  std::vector<bool> m_listed;
  // The number of entries still listed. It reaches 0 once every file is dropped, which ends the
  // package loop in create_batch_request_packages.
  size_t m_left;
  bool m_all_read = false;
  // The tree's leaf count, a power of two. The leaf for file i is node m_leaves + i, and node 0 is
  // never used.
  size_t m_leaves = 1;
  std::vector<uint64_t> m_least;  // a heap-ordered tree: node n has children 2n, 2n + 1
};

// Each pass builds one package and fills it with listed files up to kBatchPackageLimit bytes. The
// loop stops when no files are left, when a package gains no command, or on an error. Files too
// large for any package, and files that could not be added, stay listed. They are written back to
// m_mmfiles_uplist so that FORWARD uploads them.
orva::ErrorCode DirectTransferHandlerImpl::create_batch_request_packages(
    std::vector<orva::SharedPointer<RequestPackage>>& packages) {
  trace("create_batch_request_packages");
  LoggerUmbo::logf(kTrace, "m_mmfiles_uplist: %d", static_cast<int>(m_mmfiles_uplist.size()));
  // With scaling on, the whole list is left untouched for FORWARD, which separates out the images
  // to scale.
  if (is_scaling_enabled()) {
    trace("Scaling enabled do not create batch packages.");
    return ORVA_ERROR_NONE;
  }
  BatchFiles files(m_mmfiles_uplist);
  orva::ErrorCode r = ORVA_ERROR_NONE;
  while (files.left() > 0) {
    orva::SharedPointer<RequestPackage> package;
    r = create_upload_package(package, true);
    if (r != ORVA_ERROR_NONE) break;
    // The command count before adding files. An equal count afterwards means no file went in.
    const uint32_t commands = package->get_commands_count();
    r = add_files_to_batch_request_package(package, files);
    if (r != ORVA_ERROR_NONE) {
      // A failure while adding files discards every package built so far. A failure in
      // create_upload_package keeps the packages already pushed.
      packages.clear();
      break;
    }
    // The empty package is not pushed. The files still listed are larger than the limit or did not
    // fit, and they go to FORWARD.
    if (package->get_commands_count() == commands) {
      trace("create_batch_request_packages: found large images");
      break;
    }
    packages.push_back(package);
  }
  // Once at the end: taking each file out of the list as it went was quadratic too.
  m_mmfiles_uplist = files.listed_ids();
  if (r != ORVA_ERROR_NONE) return r;
  LoggerUmbo::logf(kTrace, "m_mmfiles_uplist.size(): %d",
                   static_cast<int>(m_mmfiles_uplist.size()));
  return ORVA_ERROR_NONE;
}

// The first walk runs only once every file has been read. It jumps from one fitting file to the
// next through the size tree, with the room shrinking by the bytes already taken. Example with a
// limit of 100: the first fit is index 3 of size 40; the next search starts at 4 with room 60. The
// second walk below reads every listed file in order.
orva::ErrorCode DirectTransferHandlerImpl::add_files_to_batch_request_package(
    const orva::SharedPointer<RequestPackage>& package, BatchFiles& files) {
  assert(package.is_valid());
  if (!package.is_valid()) std::abort();
  uint64_t bytes = 0;
  int added = 0;
  orva::ErrorCode r = ORVA_ERROR_NONE;
  if (files.all_read()) {
    // Restarting from i + 1 is valid even when offer_batch_file did not add file i. In that case
    // it re-read a larger size, recorded it, and the file stays behind for a later package.
    for (size_t i = files.first_fitting(0, kBatchPackageLimit);
         r == ORVA_ERROR_NONE && i != BatchFiles::npos;
         i = files.first_fitting(i + 1, kBatchPackageLimit - bytes)) {
      r = offer_batch_file(package, files, i, bytes, added);
    }
  }
  // The first package reads every file. So does a package that the sizes read before
  // leave empty (as a rule the last one): a file may have shrunk, or gone from the store
  // or the device, since then, and what is left for FORWARD is decided on the store as
  // it is now.
  if (r == ORVA_ERROR_NONE && added == 0) {
    // Reads each listed file once. Files that fit go in by first fit; the others get their size
    // recorded for the next package's fast walk.
    for (size_t i = 0; r == ORVA_ERROR_NONE && i < files.count(); ++i) {
      if (files.listed(i)) r = offer_batch_file(package, files, i, bytes, added);
    }
    // Set only after a complete error-free walk, because a walk cut short leaves some leaves at
    // kNoSize.
    if (r == ORVA_ERROR_NONE) files.set_all_read();
  }
  if (r != ORVA_ERROR_NONE) return r;
  LoggerUmbo::logf(kTrace, "Files per request package: %d", added);
  return ORVA_ERROR_NONE;
}

// Reads the file's object again before it goes in. Gone and non-multimedia objects are counted
// done and dropped. Zero-size files are measured on disk. Files too big for the room left only get
// their size recorded. Everything else goes into the package and is dropped, whatever the outcome.
// A hard error is returned with the file already dropped.
orva::ErrorCode DirectTransferHandlerImpl::offer_batch_file(
    const orva::SharedPointer<RequestPackage>& package, BatchFiles& files, size_t index,
    uint64_t& bytes, int& added) {
  ObjectPtr object = new_object();
  if (!object.is_valid()) return ORVA_ERROR_OUT_OF_MEMORY;
  const orva::ErrorCode read = m_repository->get_object(files.id(index), *object);
  if (read == ORVA_ERROR_NOT_FOUND || (read == ORVA_ERROR_NONE && !is_multimedia(object))) {
    ++m_items_done;
    files.drop(index);
    return ORVA_ERROR_NONE;
  }
  if (read != ORVA_ERROR_NONE) return read;
  const MediaFacts facts = media_facts(object);
  uint64_t size = facts.local_size;
  // Some stored sizes are 0; in that case the file on disk is measured.
  if (size == 0) {
    trace("MMO file size is empty or file is empty or not found.");
    const int64_t measured = get_file_size(facts.local_url);
    // get_file_size gives -1 for a file that cannot be opened or seeked, and 0 for an empty file.
    if (measured <= 0) {
      // Left for the next run: its remote url stays empty.
      files.drop(index);
      return ORVA_ERROR_NONE;
    }
    size = static_cast<uint64_t>(measured);
    LoggerUmbo::logf(kTrace, "MMO new file_size: %llu", static_cast<unsigned long long>(size));
  }
  // A file over kBatchPackageLimit fits no package, so it stays listed for FORWARD. A file that
  // only overflows this package gets another chance in the next one.
  if (size > kBatchPackageLimit || bytes + size > kBatchPackageLimit) {
    files.set_size(index, size);  // first fit: smaller files further down may still go in
    return ORVA_ERROR_NONE;
  }
  const orva::ErrorCode r = add_mmf_to_request_package(package, object);
  // Dropped even when the add failed. An error other than ORVA_ERROR_NOT_FOUND then ends the
  // building of packages.
  files.drop(index);
  if (r == ORVA_ERROR_NONE) {
    ++added;
    bytes += size;
  } else if (r == ORVA_ERROR_NOT_FOUND) {
    ++m_items_done;
  } else {
    return r;
  }
  return ORVA_ERROR_NONE;
}

// ORVA_ERROR_NOT_FOUND means the file was skipped, and every caller counts it done. Otherwise the
// forward command carries the key built from REQUEST_MMF_UPLOAD and the local id.
// handle_forward_status parses that same key from the "F" reply line.
orva::ErrorCode DirectTransferHandlerImpl::add_mmf_to_request_package(
    const orva::SharedPointer<RequestPackage>& package, const ObjectPtr& object) {
  assert(package.is_valid() && object.is_valid());
  if (!package.is_valid() || !object.is_valid()) std::abort();
  perf("DirectTransferHandler::add_mmf_to_request_package begin");
  trace("DirectTransferHandler::add_mmf_to_request_package ++");
  trace("DirectTransferHandler::add_mmf_to_request_package package valid");
  const MediaFacts facts = media_facts(object);
  const unsigned int local_id = object->get_local_id();
  if (!facts.needs_upload()) {
    LoggerUmbo::logf(kTrace, "DirectTransferHandler: nothing to do for mmo %d",
                     static_cast<int>(local_id));
    perf("DirectTransferHandler::add_mmf_to_request_package end");
    return ORVA_ERROR_NOT_FOUND;
  }
  trace("DirectTransferHandler::add_mmf_to_request_package local uri and remote uri ok");
  // A file gone from the device is skipped like one with nothing to upload, rather
  // than failing the package and with it the whole upload.
  if (get_file_size(facts.local_url) < 0) {
    LoggerUmbo::logf(kTrace, "DirectTransferHandler: file of mmo %d cannot be read, skipped",
                     static_cast<int>(local_id));
    perf("DirectTransferHandler::add_mmf_to_request_package end");
    return ORVA_ERROR_NOT_FOUND;
  }
  perf("package->add_forward begin");
  const orva::ErrorCode r = package->add_forward(
      kPersonal, facts.local_mime, create_item_key(REQUEST_MMF_UPLOAD, local_id), facts.local_url);
  perf("package->add_forward end");
  LoggerUmbo::logf(kTrace, "DirectTransferHandler: result %d on file '%s'", r,
                   facts.local_url.c_str());
  perf("DirectTransferHandler::add_mmf_to_request_package end");
  return r;
}

// Takes the packages in the order they were built. Each is removed before sending, so it is never
// posted twice. With no packages left, the result is ORVA_ERROR_NONE.
orva::ErrorCode DirectTransferHandlerImpl::batch_forward() {
  trace("DirectTransferHandler::batch_forward");
  if (is_scaling_enabled() || m_batch_packages.empty()) return ORVA_ERROR_NONE;
  const orva::SharedPointer<RequestPackage> package = m_batch_packages.front();
  m_batch_packages.erase(m_batch_packages.begin());
  return send_message(package);
}

// ---------------------------------------------------------------------------------------
// FORWARD.

orva::ErrorCode DirectTransferHandlerImpl::send_forward_message() {
  // FORWARD begins by splitting the images that need an upload out of the file list. It then
  // starts with the non-image files. Later sub-phases run from callbacks, so the phase always
  // reports that it is in progress.
  trace("DirectTransferHandler::send_forward_message() ++");
  LoggerUmbo::logf(kTrace, "m_mmfiles_uplist.size(): %d",
                   static_cast<int>(m_mmfiles_uplist.size()));
  // Emptied first so the search below fills it from scratch.
  m_mmo_imagefiles_uplist.clear();
  const orva::ErrorCode r = find_mmos_with_images_to_upload();
  if (r != ORVA_ERROR_NONE) return r;
  m_forward_phase = UPLOAD_NO_SCALING_MMOS;
  next_forward_phase();
  trace("DirectTransferHandler::send_forward_message() --");
  return ORVA_ERROR_KELDRA_IN_PROGRESS;
}

// Moves each multimedia object that needs an upload and has an image MIME type from
// m_mmfiles_uplist to m_mmo_imagefiles_uplist. The list order is kept. Ids that are gone are
// counted done but stay in the file list. Objects that are not multimedia are left in place.
orva::ErrorCode DirectTransferHandlerImpl::find_mmos_with_images_to_upload() {
  const size_t count = m_mmfiles_uplist.size();
  for (size_t i = 0; i < count; ++i) {
    ObjectPtr object = new_object();
    if (!object.is_valid()) return ORVA_ERROR_OUT_OF_MEMORY;
    const orva::ErrorCode read = m_repository->get_object(m_mmfiles_uplist[i], *object);
    if (read == ORVA_ERROR_NOT_FOUND) {
      ++m_items_done;
      continue;
    }
    if (read != ORVA_ERROR_NONE) return read;
    if (!is_multimedia(object)) continue;
    const MediaFacts facts = media_facts(object);
    if (facts.needs_upload() && FileManager::is_mime_type_image(facts.local_mime)) {
      trace("Found one MMO with image to be scaled");
      m_mmo_imagefiles_uplist.push_back(m_mmfiles_uplist[i]);
    }
  }
  // A second pass, so the first loop's indexes stay valid while it runs. Only the first occurrence
  // of each id is removed.
  for (unsigned int id : m_mmo_imagefiles_uplist) {
    auto it = std::find(m_mmfiles_uplist.begin(), m_mmfiles_uplist.end(), id);
    if (it != m_mmfiles_uplist.end()) {
      trace("Delete m_mmfiles_uplist cell");
      m_mmfiles_uplist.erase(it);
    }
  }
  return ORVA_ERROR_NONE;
}

// Runs the current sub-phase and acts on its result. ORVA_ERROR_NONE ends FORWARD.
// ORVA_ERROR_KELDRA_IN_PROGRESS waits for a reply or scaling callback, which calls back in here.
// ORVA_ERROR_NOT_FOUND skips to the next image. Any other code stops the run. Several sub-phases
// call this function again themselves and then return ORVA_ERROR_KELDRA_IN_PROGRESS, so the outer
// call does nothing further.
void DirectTransferHandlerImpl::next_forward_phase() {
  LoggerUmbo::logf(kTrace, "DirectTransferHandler::next_forward_phase() phase: %d",
                   m_forward_phase);
  // A reply that comes after the run ended moves nothing.
  if (m_phase != FORWARD) return;
  orva::SharedPointer<DirectTransferHandler> self(this);
  orva::ErrorCode result = ORVA_ERROR_NONE;
  switch (m_forward_phase) {
    case UPLOAD_NO_SCALING_MMOS:
      result = upload_no_scaling_mmos();
      break;
    case START_SCALE_FIRST_MMO:
      trace("START_SCALE_FIRST_MMO ++");
      result = start_scaling_next_mmo();
      LoggerUmbo::logf(kTrace, "START_SCALE_FIRST_MMO error: %d --", result);
      break;
    case SCALE_FIRST_MMO_DONE:
      result = start_parallel_scaling_and_upload();
      break;
    case PARALLEL_SCALING_AND_UPLOAD:
      result = parallel_upload_and_scaling();
      break;
    case UPLOAD_IMAGES_DIRECTLY:
      result = upload_images_without_zip_file();
      break;
    // Gives ORVA_ERROR_NONE, and with it end_forward.
    case FORWARD_FINISHED:
      break;
    default:
      trace("DirectTransferHandler::next_forward_phase assert( 0 )");
      assert(!"forward sub-phase out of range");
      std::abort();
  }
  // The operation ended the run, or a nested call already ended FORWARD.
  if (m_phase != FORWARD) return;
  switch (result) {
    case ORVA_ERROR_NONE:
      trace("DirectTransferHandler::next_forward_phase ORVA_ERROR_NONE ");
      end_forward();
      break;
    case ORVA_ERROR_KELDRA_IN_PROGRESS:
      trace("DirectTransferHandler::next_forward_phase ORVA_ERROR_KELDRA_IN_PROGRESS ");
      break;
    case ORVA_ERROR_NOT_FOUND:
      trace("DirectTransferHandler::next_forward_phase ORVA_ERROR_NOT_FOUND ");
      // Without scaling an image that could not be posted (gone from the store, no
      // longer in need of an upload, or its file gone) is skipped and the next one is
      // posted; the scaling path is for a scaler alone.
      m_forward_phase = is_scaling_enabled() ? START_SCALE_FIRST_MMO : UPLOAD_IMAGES_DIRECTLY;
      next_forward_phase();
      break;
    default:
      trace("DirectTransferHandler::next_forward_phase STOP");
      stop(result);
      break;
  }
}

// A scaled copy still being uploaded is deleted. The original image is not, because
// handle_scaling_done takes the object out of m_scaled_copies when the scaler wrote over the
// original path. After all state is cleared, m_phase moves to the next phase before next_step runs
// it.
void DirectTransferHandlerImpl::end_forward() {
  if (m_uploading_mmo_object.is_valid() &&
      m_scaled_copies.count(m_uploading_mmo_object.get()) != 0) {
    remove_local_uri_file(m_uploading_mmo_object);
  }
  m_uploading_mmo_object.release();
  m_mmo_object.release();
  m_scaled_copies.clear();
  m_scaler.release();
  m_forward_phase = FORWARD_NONE;
  m_parallel_upload_scaling = 0;
  m_phase = static_cast<Phase>(m_phase + 1);
  next_step();
}

// Each call sends one package, and add_files_to_request_package puts at most one file in it. Once
// the non-image list is empty, it picks the next sub-phase. That is FORWARD_FINISHED when no
// images remain, the bare posting of images when there is no scaler, and otherwise the scaling
// path.
orva::ErrorCode DirectTransferHandlerImpl::upload_no_scaling_mmos() {
  trace("DirectTransferHandler::upload_no_scaling_mmos");
  LoggerUmbo::logf(kTrace, "m_mmfiles_uplist.size(): %d",
                   static_cast<int>(m_mmfiles_uplist.size()));
  orva::ErrorCode sent = ORVA_ERROR_NONE;
  if (!m_mmfiles_uplist.empty()) {
    orva::SharedPointer<RequestPackage> package;
    orva::ErrorCode r = create_upload_package(package, true);
    if (r == ORVA_ERROR_NONE) r = add_files_to_request_package(package);
    if (r != ORVA_ERROR_NONE) return r;
    // ORVA_ERROR_KELDRA_IN_PROGRESS means the package is waiting for its reply.
    sent = send_message(package);
    if (sent != ORVA_ERROR_NONE && sent != ORVA_ERROR_KELDRA_IN_PROGRESS) {
      LoggerUmbo::logf(kTrace, "upload_no_scaling_mmos send_message unexpected error: %d", sent);
      return sent;
    }
    if (!m_mmfiles_uplist.empty()) trace("Old style upload, no scaling");
  }
  // Also reached when the list was empty from the start, without sending anything.
  if (m_mmfiles_uplist.empty()) {
    if (m_mmo_imagefiles_uplist.empty()) {
      trace("No need to upload mmos anymore, wait for upload to finish");
      m_forward_phase = FORWARD_FINISHED;
    } else if (!is_scaling_enabled()) {
      trace("Upload images directly, no scaling, dev server only");
      m_forward_phase = UPLOAD_IMAGES_DIRECTLY;
    } else {
      trace("upload_no_scaling_mmos done, go to START_SCALE_FIRST_MMO after upload");
      m_forward_phase = START_SCALE_FIRST_MMO;
    }
  }
  // The sub-phase chosen above runs on a later next_forward_phase call. When the send finished at
  // once, the recursion runs it now.
  if (sent == ORVA_ERROR_KELDRA_IN_PROGRESS) return ORVA_ERROR_KELDRA_IN_PROGRESS;
  next_forward_phase();
  return ORVA_ERROR_KELDRA_IN_PROGRESS;
}

// Takes ids from the front until one file has been added, so a package holds at most one file. Ids
// that are gone, that are not multimedia, or that add_mmf_to_request_package skips are counted
// done. Each id is removed before it is read, so an error does not bring it back.
orva::ErrorCode DirectTransferHandlerImpl::add_files_to_request_package(
    const orva::SharedPointer<RequestPackage>& package) {
  assert(package.is_valid());
  if (!package.is_valid()) std::abort();
  trace("DirectTransferHandler::add_files_to_request_package ++");
  LoggerUmbo::logf(kTrace, " m_mmfiles_uplist.size(): %d",
                   static_cast<int>(m_mmfiles_uplist.size()));
  while (!m_mmfiles_uplist.empty()) {
    const unsigned int id = m_mmfiles_uplist.front();
    m_mmfiles_uplist.erase(m_mmfiles_uplist.begin());
    ObjectPtr object = new_object();
    if (!object.is_valid()) return ORVA_ERROR_OUT_OF_MEMORY;
    const orva::ErrorCode read = m_repository->get_object(id, *object);
    if (read != ORVA_ERROR_NONE && read != ORVA_ERROR_NOT_FOUND) return read;
    if (read == ORVA_ERROR_NOT_FOUND || !is_multimedia(object)) {
      ++m_items_done;
      continue;
    }
    const orva::ErrorCode r = add_mmf_to_request_package(package, object);
    if (r == ORVA_ERROR_NOT_FOUND) {
      ++m_items_done;
      continue;
    }
    if (r == ORVA_ERROR_NONE) trace("DirectTransferHandler::add_files_to_request_package --");
    return r;
  }
  return ORVA_ERROR_NONE;
}

// Posts one image per call, with no package. When the list is empty, it moves to FORWARD_FINISHED
// through the recursion. An ORVA_ERROR_NOT_FOUND makes next_forward_phase set
// UPLOAD_IMAGES_DIRECTLY again, and the next image goes.
orva::ErrorCode DirectTransferHandlerImpl::upload_images_without_zip_file() {
  LoggerUmbo::logf(kTrace, "pload_images_without_zip_file upload array: %d",
                   static_cast<int>(m_mmo_imagefiles_uplist.size()));
  if (m_mmo_imagefiles_uplist.empty()) {
    m_forward_phase = FORWARD_FINISHED;
    next_forward_phase();
    return ORVA_ERROR_KELDRA_IN_PROGRESS;
  }
  const unsigned int id = m_mmo_imagefiles_uplist.front();
  m_mmo_imagefiles_uplist.erase(m_mmo_imagefiles_uplist.begin());
  ObjectPtr object = new_object();
  if (!object.is_valid()) return ORVA_ERROR_OUT_OF_MEMORY;
  const orva::ErrorCode read = m_repository->get_object(id, *object);
  if (read == ORVA_ERROR_NOT_FOUND) {
    ++m_items_done;  // gone from the store: skipped
    return ORVA_ERROR_NOT_FOUND;
  }
  if (read != ORVA_ERROR_NONE) return read;
  if (!is_multimedia(object)) {
    ++m_items_done;
    return ORVA_ERROR_NOT_FOUND;
  }
  const orva::ErrorCode r = send_mmf_object(object);
  if (r == ORVA_ERROR_NOT_FOUND) ++m_items_done;
  return r;
}

// Shared by the bare-image path and the parallel path. ORVA_ERROR_NOT_FOUND means the file was
// skipped. An invalid buffer from get_file_data comes back from upload_mmf_data as
// ORVA_ERROR_OUT_OF_MEMORY, after the address and the digest have been built.
orva::ErrorCode DirectTransferHandlerImpl::send_mmf_object(const ObjectPtr& object) {
  assert(object.is_valid());
  if (!object.is_valid()) std::abort();
  trace("DirectTransferHandler::send_mmf_object");
  const MediaFacts facts = media_facts(object);
  const unsigned int local_id = object->get_local_id();
  if (!facts.needs_upload()) {
    LoggerUmbo::logf(kTrace, "DirectTransferHandler: nothing to do for mmo %d",
                     static_cast<int>(local_id));
    return ORVA_ERROR_NOT_FOUND;
  }
  // A file that is gone (or unreadable) is skipped: its remote url stays empty and the
  // next run tries it again.
  if (get_file_size(facts.local_url) < 0) {
    LoggerUmbo::logf(kTrace, "DirectTransferHandler: file of mmo %d cannot be read, skipped",
                     static_cast<int>(local_id));
    return ORVA_ERROR_NOT_FOUND;
  }
  const orva::SharedPointer<DynamicBuffer> data = get_file_data(facts.local_url);
  const std::string key = create_item_key(REQUEST_MMF_UPLOAD, local_id);
  return upload_mmf_data(data, key, facts.local_mime);
}

// Reads the whole file into a new buffer through DynamicBuffer::write. It returns an empty pointer
// when allocation, opening or that write fails.
orva::SharedPointer<DynamicBuffer> DirectTransferHandlerImpl::get_file_data(
    const std::string& path) {
  orva::SharedPointer<DynamicBuffer> data(new (std::nothrow) DynamicBuffer());
  if (!data.is_valid()) return data;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return orva::SharedPointer<DynamicBuffer>();
  const bool read = data->write(file);
  std::fclose(file);
  if (!read) return orva::SharedPointer<DynamicBuffer>();
  return data;
}

// The size comes from seeking to the end in binary mode. The result is -1 when the file cannot be
// opened or the seek fails, and 0 for an empty file.
int64_t DirectTransferHandlerImpl::get_file_size(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return -1;
  int64_t size = -1;
  if (fseeko(file, 0, SEEK_END) == 0) size = static_cast<int64_t>(ftello(file));
  std::fclose(file);
  return size;
}

// The upload address is the sync address with its last "/sync" replaced. For example, "base/sync"
// becomes "base/upload"; 5 is the length of "/sync". Without "/sync", the result is
// ORVA_ERROR_INVALID_PARAMETERS. Bytes are counted only after post_mmf succeeds. The call then
// waits for the reply and returns ORVA_ERROR_KELDRA_IN_PROGRESS.
orva::ErrorCode DirectTransferHandlerImpl::upload_mmf_data(
    const orva::SharedPointer<DynamicBuffer>& data, const std::string& request_id,
    const std::string& content_type) {
  perf("DirectTransferHandler::upload_mmf_data");
  trace("DirectTransferHandler::upload_mmf_data ++");
  std::string address = m_sync_adapter->server_uri();
  const size_t at = address.rfind("/sync");
  if (at == std::string::npos) return ORVA_ERROR_INVALID_PARAMETERS;
  address.replace(at, 5, "/upload");
  std::string digest;
  const orva::ErrorCode auth = SyncService::create_auth_digest(m_sync_params, digest);
  if (auth != ORVA_ERROR_NONE) return auth;
  if (!data.is_valid()) return ORVA_ERROR_OUT_OF_MEMORY;
  const orva::ErrorCode r =
      m_network_adapter->post_mmf(address, digest, request_id, content_type, data);
  if (r != ORVA_ERROR_NONE) return r;
  m_bytes_transferred += data->get_data_length();
  // A bare file carries no request line: its reply answers the file alone.
  await_reply(std::vector<std::string>(), std::vector<std::string>(1, request_id), false);
  trace("DirectTransferHandler::upload_mmf_data --");
  return ORVA_ERROR_KELDRA_IN_PROGRESS;
}

// ---------------------------------------------------------------------------------------
// "F" lines.

orva::ErrorCode DirectTransferHandlerImpl::handle_forward_status(
    const SyncParser::ForwardStatus& status) {
  // Keys of type REQUEST_MMF_UPLOAD are answered only for awaited files. The entry is erased
  // before processing, so a second reply for the same file is ignored. Queue keys go to
  // process_queue_upload_result, and any other type is logged and ignored.
  LoggerUmbo::logf(kTrace, "DirectTransferHandler: got reply %d for forward %s",
                   static_cast<int>(status.code), status.key.c_str());
  const Request request = parse_item_key(status.key);
  if (request.type == REQUEST_MMF_UPLOAD) {
    // The whole id: a key whose id is no local id of ours, or that the request posted
    // last did not carry, names no file this reply may answer.
    const auto awaited = request.id > std::numeric_limits<unsigned int>::max()
                             ? m_awaited_files.end()
                             : m_awaited_files.find(static_cast<unsigned int>(request.id));
    if (awaited == m_awaited_files.end()) {
      LoggerUmbo::logf(kTrace, "DirectTransferHandler: forward %s was not sent, ignored",
                       status.key.c_str());
      return ORVA_ERROR_NONE;
    }
    const unsigned int local_id = static_cast<unsigned int>(request.id);
    m_awaited_files.erase(awaited);  // one answer per file
    const orva::ErrorCode r = process_file_upload_result(local_id, status);
    LoggerUmbo::logf(kTrace, "DirectTransferHandler: mmfile upload result processed with %d", r);
    return r;
  }
  if (request.type == REQUEST_QUEUE_FORWARD) {
    const orva::ErrorCode r =
        process_queue_upload_result(static_cast<unsigned int>(request.id), status);
    LoggerUmbo::logf(kTrace, "DirectTransferHandler: q upload result processed with %d", r);
    return r;
  }
  LoggerUmbo::logf(kTrace, "DirectTransferHandler: rtype %d ignored",
                   static_cast<int>(request.type));
  return ORVA_ERROR_NONE;
}

orva::ErrorCode DirectTransferHandlerImpl::process_queue_upload_result(
    unsigned int local_id, const SyncParser::ForwardStatus& status) {
  LoggerUmbo::logf(kTrace, "DirectTransferHandler::process_queue_upload_result: item %u, code %u",
                   local_id, static_cast<unsigned int>(status.code));
  // The store keeps no upload queue, so no queued item can take the result: nothing
  // changes, and the 2 stops the run as the queue task itself does.
  if (!m_repository->get_upload_queue().is_valid()) return ORVA_ERROR_OUT_OF_MEMORY;
  // A store with a queue would still give the handler no way to reach its items.
  return ORVA_ERROR_NOT_SUPPORTED;
}

// A non-zero code records the file as failed and sets m_response_failed. The global id stays 0
// when the object can no longer be read. Code 0 writes status.url as the remote url, with the
// local MIME type copied, inside one transaction. In both cases the item counts done, progress is
// reported, and the result is ORVA_ERROR_NONE. Store errors are only logged.
orva::ErrorCode DirectTransferHandlerImpl::process_file_upload_result(
    unsigned int local_id, const SyncParser::ForwardStatus& status) {
  ObjectPtr object = new_object();
  if (!object.is_valid()) return ORVA_ERROR_OUT_OF_MEMORY;
  if (status.code != 0) {
    // Refused: the file keeps its empty remote url (the next run offers it again), and
    // the run ends telling that an item failed.
    unsigned long long global_id = 0;
    if (m_repository->get_object(local_id, *object) == ORVA_ERROR_NONE)
      global_id = object->get_global_id();
    m_failed_files.push_back({ObjectBase(local_id, global_id), ORVA_ERROR_UNKNOWN});
    m_response_failed = true;
  } else {
    orva::ErrorCode r = m_repository->begin_transaction(true);
    if (r == ORVA_ERROR_NONE) {
      r = m_repository->get_object(local_id, *object);
      // An object of another class under this id is handled as if it were gone.
      if (r == ORVA_ERROR_NONE && !is_multimedia(object)) r = ORVA_ERROR_NOT_FOUND;
      if (r == ORVA_ERROR_NONE) {
        MultimediaObject view;
        view.attach(object);
        std::string mime;
        view.local_uri().get_mime(mime);
        r = view.remote_uri().set_url(orva::ustring(status.url));
        if (r == ORVA_ERROR_NONE) r = view.remote_uri().set_mime(mime);
        if (r == ORVA_ERROR_NONE) r = m_repository->update_object(*object);
      }
      // The transaction is ended with the outcome of the steps above, whether success or the first
      // error.
      r = m_repository->end_transaction(r);
    }
    LoggerUmbo::logf(kTrace, "DirectTransferHandler::process_file_upload_result, err %d", r);
  }
  ++m_items_done;
  report_progress();
  return ORVA_ERROR_NONE;
}

// ---------------------------------------------------------------------------------------
// The scaling path.

orva::ErrorCode DirectTransferHandlerImpl::start_scaling_next_mmo() {
  // Pops the next image and starts scaling it. The first image moves the sub-phase to
  // SCALE_FIRST_MMO_DONE, so its callback starts the parallel path. An empty list gives
  // ORVA_ERROR_NONE.
  trace("DirectTransferHandler::start_scaling_next_mmo");
  LoggerUmbo::logf(kTrace, "m_mmo_imagefiles_uplist size: %d",
                   static_cast<int>(m_mmo_imagefiles_uplist.size()));
  if (m_mmo_imagefiles_uplist.empty()) {
    trace("DirectTransferHandler::start_scaling_next_mmo No mmos to scale anymore");
    return ORVA_ERROR_NONE;
  }
  unsigned int id = m_mmo_imagefiles_uplist.front();
  m_mmo_imagefiles_uplist.erase(m_mmo_imagefiles_uplist.begin());
  if (m_forward_phase == START_SCALE_FIRST_MMO) m_forward_phase = SCALE_FIRST_MMO_DONE;
  const orva::ErrorCode r = start_scaling_mmo(id);
  LoggerUmbo::logf(kTrace, "start_scaling_mmo returned errorcode: %d", r);
  return r;
}

// Read errors, including ORVA_ERROR_NOT_FOUND, are returned as they are. The scaler is created
// once and reused across images. m_mmo_object is set and marked as a scaled copy before
// scale_file, so handle_scaling_done can find it. If the scaling does not start, both are undone,
// the scaler is released, and the image is skipped with ORVA_ERROR_NOT_FOUND.
orva::ErrorCode DirectTransferHandlerImpl::start_scaling_mmo(unsigned int& local_id) {
  trace("DirectTransferHandler::start_scaling_mmo");
  ObjectPtr object = new_object();
  if (!object.is_valid()) return ORVA_ERROR_OUT_OF_MEMORY;
  const orva::ErrorCode read = m_repository->get_object(local_id, *object);
  if (read != ORVA_ERROR_NONE) return read;
  trace("DirectTransferHandler::start_scaling_mmo local uri and remote uri ok");
  if (!m_scaler.is_valid()) m_scaler = ImageScaler::create(*this);
  if (!m_scaler.is_valid()) {
    // No scaler on this platform: the image is skipped, never scaled through nothing.
    trace("DirectTransferHandler::start_scaling_mmo no image scaler");
    ++m_items_done;
    return ORVA_ERROR_NOT_FOUND;
  }
  const MediaFacts facts = media_facts(object);
  std::string name;
  // A local path without a backslash gives ORVA_ERROR_UNKNOWN, which next_forward_phase turns into
  // stopping the run.
  if (!get_filename_from_uri(facts.local_url, name)) return ORVA_ERROR_UNKNOWN;
  std::string target;
  m_file_manager->get_resizing_path(target);
  // The scaled copy keeps the original file name inside the resizing directory.
  target += name;
  LoggerUmbo::logf(kTrace, "Target path: %s", target.c_str());
  m_mmo_object = object;
  m_scaled_copies.insert(object.get());
  const orva::ErrorCode r =
      m_scaler->scale_file(m_upload_options.image_scaling_longest_side, facts.local_url, target);
  if (r != ORVA_ERROR_KELDRA_IN_PROGRESS) {
    LoggerUmbo::logf(kTrace,
                     "DirectTransferHandler::add_mmf_to_request_package could not start scaling "
                     "error: %d",
                     r);
    m_scaled_copies.erase(object.get());
    m_mmo_object.release();
    m_scaler.release();
    return ORVA_ERROR_NOT_FOUND;
  }
  return ORVA_ERROR_KELDRA_IN_PROGRESS;
}

// Takes everything after the last backslash. For example, "a\b\c.jpg" gives "c.jpg". A path
// without a backslash fails, with |name| emptied.
bool DirectTransferHandlerImpl::get_filename_from_uri(std::string uri, std::string& name) {
  LoggerUmbo::logf(kTrace, "DirectTransferHandler::get_filename_from_uri ++, uri: %s", uri.c_str());
  const size_t at = uri.rfind('\\');
  if (at == std::string::npos) {
    trace("DirectTransferHandler::get_filename_from_uri Error, cannot find path.");
    name.clear();
    return false;
  }
  name = uri.substr(at + 1);
  LoggerUmbo::logf(kTrace, "DirectTransferHandler::get_filename_from_uri --, fname %s",
                   name.c_str());
  return true;
}

// With no object being scaled, the callback is ignored. On success, the scaled dimensions and size
// go into the remote info and are stored. Only after that is the local url pointed at the scaled
// file, which send_mmf_object then reads. On failure, the object keeps its original local url, so
// the unscaled file is what gets posted next.
void DirectTransferHandlerImpl::handle_scaling_done(orva::ErrorCode status,
                                                    ImageScaler::ScaledImageInfo info,
                                                    const std::string& path) {
  perf("DirectTransferHandler::handle_scaling_done");
  LoggerUmbo::logf(kTrace, "DirectTransferHandler::handle_scaling_done Error: %d ++", status);
  LoggerUmbo::logf(kTrace,
                   "DirectTransferHandler::handle_scaling_done Width: %u, height: %u, filename: "
                   "%s, size: %llu",
                   info.width, info.height, path.c_str(),
                   static_cast<unsigned long long>(info.file_size));
  orva::SharedPointer<DirectTransferHandler> self(this);
  if (!m_mmo_object.is_valid()) return;
  if (status == ORVA_ERROR_NONE) {
    trace("DirectTransferHandler::handle_scaling_done Next_step");
    MultimediaObject view;
    view.attach(m_mmo_object);
    orva::ustring local;
    view.local_uri().get_url(local);
    // The scaler wrote over the original file. It must not be deleted after the upload.
    if (local.to_utf8() == path) {
      trace("Do not delete the image.");
      m_scaled_copies.erase(m_mmo_object.get());
    }
    view.remote_info().set_frame_height(info.height);
    view.remote_info().set_frame_width(info.width);
    view.remote_info().set_file_size(info.file_size);
    m_repository->update_object(*m_mmo_object);
    view.local_uri().set_url(orva::ustring(path));
    next_forward_phase();
  } else {
    trace("DirectTransferHandler::handle_scaling_done Error ++");
    m_scaled_copies.erase(m_mmo_object.get());
    next_forward_phase();
    trace("DirectTransferHandler::handle_scaling_done Error --");
  }
  trace("DirectTransferHandler::handle_scaling_done --");
}

// No streamed result is used here. The scaling path only calls scale_file.
void DirectTransferHandlerImpl::handle_scaling_stream_done(orva::ErrorCode,
                                                           ImageScaler::ScaledImageInfo,
                                                           WriteStream&) {}

// Posts the image just scaled and starts scaling the next, so that both run at once. Their two
// completions each call parallel_upload_and_scaling, and the second one starts the next pair. The
// previous upload has been answered by now, so its scaled copy is deleted first. A failed post
// deletes the current copy, clears the scaling state, and returns the error.
orva::ErrorCode DirectTransferHandlerImpl::start_parallel_scaling_and_upload() {
  trace("DirectTransferHandler::start_parallel_scaling_and_upload ++");
  m_forward_phase = PARALLEL_SCALING_AND_UPLOAD;
  m_parallel_upload_scaling = 0;
  if (!m_mmo_object.is_valid()) {
    trace("!m_mmo_object.is_valid()");
    return ORVA_ERROR_NOT_FOUND;
  }
  if (m_uploading_mmo_object.is_valid()) {
    if (m_scaled_copies.count(m_uploading_mmo_object.get()) != 0)
      remove_local_uri_file(m_uploading_mmo_object);
    m_scaled_copies.erase(m_uploading_mmo_object.get());
    m_uploading_mmo_object.release();
  }
  m_uploading_mmo_object = m_mmo_object;
  const orva::ErrorCode sent = send_mmf_object(m_uploading_mmo_object);
  if (sent != ORVA_ERROR_NONE && sent != ORVA_ERROR_KELDRA_IN_PROGRESS) {
    LoggerUmbo::logf(kTrace, "send_message error: %d", sent);
    if (m_scaled_copies.count(m_uploading_mmo_object.get()) != 0)
      remove_local_uri_file(m_uploading_mmo_object);
    m_scaled_copies.clear();
    m_uploading_mmo_object.release();
    m_mmo_object.release();
    return sent;
  }
  m_mmo_object.release();
  const orva::ErrorCode scaling = start_scaling_next_mmo();
  // No images are left. With the upload already answered (count 1), FORWARD ends now. Otherwise
  // the upload's completion calls next_forward_phase in FORWARD_FINISHED, which ends it.
  if (scaling == ORVA_ERROR_NONE) {
    trace("means there is no more scaling to be done.");
    m_forward_phase = FORWARD_FINISHED;
    if (m_parallel_upload_scaling == 1) {
      trace("upload did not start");
      next_forward_phase();
    }
  } else if (scaling == ORVA_ERROR_KELDRA_IN_PROGRESS) {
    trace("Continue scaling done m_forward_phase = PARALLEL_SCALING_AND_UPLOAD");
  } else if (scaling == ORVA_ERROR_NOT_FOUND) {
    trace("Scaling returned ORVA_ERROR_NOT_FOUND, either upload and/or scaling failed");
    return parallel_upload_and_scaling();
  }
  if (sent == ORVA_ERROR_KELDRA_IN_PROGRESS || scaling == ORVA_ERROR_KELDRA_IN_PROGRESS)
    return ORVA_ERROR_KELDRA_IN_PROGRESS;
  trace("DirectTransferHandler::start_parallel_scaling_and_upload --");
  return scaling;
}

// Counts the completions of the current pair. The first waits for the other, and the second starts
// the next pair, which resets the count to 0. Example: an upload reply gives 1 and the call
// returns in progress; the scaling callback then gives 2 and start_parallel_scaling_and_upload
// runs. A third completion aborts.
orva::ErrorCode DirectTransferHandlerImpl::parallel_upload_and_scaling() {
  LoggerUmbo::logf(
      kTrace, "DirectTransferHandler::parallel_upload_and_scaling m_parallel_upload_scaling: %d",
      static_cast<int>(m_parallel_upload_scaling));
  ++m_parallel_upload_scaling;
  if (m_parallel_upload_scaling == 1) return ORVA_ERROR_KELDRA_IN_PROGRESS;
  if (m_parallel_upload_scaling == 2) return start_parallel_scaling_and_upload();
  trace("Parallel upload / scaling error. Stop -> Assert(0)");
  assert(!"more than two scaling events");
  std::abort();
}

// Deletes the file at the object's local url. The result of std::remove is not checked, and the
// return value is always ORVA_ERROR_NONE.
orva::ErrorCode DirectTransferHandlerImpl::remove_local_uri_file(ObjectPtr& object) {
  MultimediaObject view;
  view.attach(object);
  orva::ustring url;
  view.local_uri().get_url(url);
  const std::string path = url.to_utf8();
  LoggerUmbo::logf(kTrace, "remove_local_uri_file: %s", path.c_str());
  std::remove(path.c_str());
  return ORVA_ERROR_NONE;
}

}  // namespace internal
}  // namespace keldra
}  // namespace orva
