#include "ktr/actors/cProducer.h"

#include <cstring>
#include <string>
#include <string_view>

#include "llk/system/Trace.h"

namespace ktr {

namespace {

// The cast is unchecked, so F must be the type that belongs to the name. The binding macros ensure
// this by building both from one token.
template <class F>
F Symbol(llk::platform::LibraryHandle module, const char* name) {
  return reinterpret_cast<F>(llk::platform::LibrarySymbol(module, name));
}

}  // namespace

cProducer* cProducer::Create(const char* path, llk::Status* status, std::string* reason) {
  cProducer* producer = new (std::nothrow) cProducer();
  llk::Status result = producer ? producer->Init(path, reason) : llk::kNoMemory;
  if (status) *status = result;
  if (result != llk::kOk) {
    if (!producer && reason) *reason = "out of memory";
    // Destruction undoes what was done so far and unloads the library.
    if (producer) producer->Release();
    return nullptr;
  }
  return llk::Autoreleased(producer);
}

cProducer::~cProducer() { Unload(); }

llk::Status cProducer::Init(const char* path, std::string* reason) {
  const auto refuse = [&](llk::Status status, const std::string& why) {
    if (reason) *reason = why;
    return status;
  };
  if (!path || !*path) return refuse(llk::kRefused, "no path");
  module_ = llk::platform::OpenLibrary(path);
  if (!module_) {
    const char* why = llk::platform::LastLibraryError();
    llk::TraceError("cProducer - cannot load '%s' (%s)", path, why ? why : "unknown");
    return refuse(llk::kRefused, std::string("cannot be loaded: ") + (why ? why : "unknown"));
  }
  auto initLibEx = Symbol<PGCInitLibEx>(module_, "GCInitLibEx");
  auto initLib = initLibEx ? nullptr : Symbol<PGCInitLib>(module_, "GCInitLib");
  auto tlOpen = Symbol<PTLOpen>(module_, "TLOpen");
  if ((!initLibEx && !initLib) || !tlOpen) {
    const char* missing = tlOpen ? "GCInitLib" : "TLOpen";
    llk::TraceError("cProducer - '%s' has no %s", path, missing);
    return refuse(llk::kRefused, std::string("lacks ") + missing);
  }
  const GC_ERROR initialised = initLibEx ? initLibEx(1) : initLib();
  if (initialised != GC_ERR_SUCCESS) {
    llk::TraceError("cProducer - '%s' failed to initialise (%d)", path, initialised);
    return refuse(static_cast<llk::Status>(initialised),
                  std::string(initLibEx ? "GCInitLibEx" : "GCInitLib") + " failed (" +
                      std::to_string(initialised) + ")");
  }
  initialised_ = true;
  initLibEx_ = initLibEx != nullptr;
  TL_HANDLE system = nullptr;
  const GC_ERROR opened = tlOpen(&system);
  if (opened != GC_ERR_SUCCESS || !system) {
    llk::TraceError("cProducer - '%s' failed to open its system (%d)", path, opened);
    return refuse(llk::kRefused, opened != GC_ERR_SUCCESS
                                     ? "TLOpen failed (" + std::to_string(opened) + ")"
                                     : std::string("TLOpen gave no handle"));
  }
  system_ = system;
  const char* missing = nullptr;
  const llk::Status bound = Bind(&missing);
  if (bound != llk::kOk) {
    llk::TraceError("cProducer - '%s' lacks a required function (%s)", path,
                    missing ? missing : "?");
    return refuse(bound, std::string("lacks ") + (missing ? missing : "a required function"));
  }
  return llk::kOk;
}

llk::Status cProducer::Bind(const char** missing) {
  bool complete = true;
#define KTR_BIND_REQUIRED(name)                                                    \
  fn_.name = Symbol<P##name>(module_, #name);                                      \
  if (!fn_.name && std::string_view(#name) != "DSGetBufferChunkData" && complete) { \
    complete = false;                                                              \
    *missing = #name;                                                              \
  }
  KTR_GENTL_STANDARD_FUNCTIONS(KTR_BIND_REQUIRED)
#undef KTR_BIND_REQUIRED
  if (!complete) return llk::kNotFound;

#define KTR_BIND(name) fn_.name = Symbol<P##name>(module_, #name);
  KTR_GENTL_EXTENSION_FUNCTIONS(KTR_BIND)
  KTR_GENTL_PARENT_FUNCTIONS(KTR_BIND)
  KTR_GENTL_PART_FUNCTIONS(KTR_BIND)
#undef KTR_BIND

  // 1.3 unless a whole group of newer functions is there; the parts of 1.5
  // decide on their own, a producer may skip the parents.
  parentsAvailable_ = fn_.IFGetParentTL && fn_.DevGetParentIF && fn_.DSGetParentDev;
  if (parentsAvailable_) versionMinor_ = 4;
  partsAvailable_ = fn_.DSGetNumBufferParts && fn_.DSGetBufferPartInfo;
  if (partsAvailable_) versionMinor_ = 5;
  return llk::kOk;
}

// Copes with any stage Init reached. If TLOpen was missing, for example, the library is loaded but
// neither initialised nor opened, so it is only unloaded.
void cProducer::Unload() {
  if (!module_) return;
  // Looked up afresh because these two are not in the table, and Init may have failed before Bind
  // ran.
  auto closeLib = Symbol<PGCCloseLib>(module_, "GCCloseLib");
  auto tlClose = Symbol<PTLClose>(module_, "TLClose");
  // A producer that cannot close its library is left entirely alone.
  if (closeLib && tlClose) {
    // The system belongs to the library, so it is closed first.
    if (system_) tlClose(system_);
    if (initialised_) closeLib();
  }
  llk::platform::CloseLibrary(module_);
  module_ = nullptr;
  system_ = nullptr;
  initialised_ = false;
  // Unloading leaves every bound pointer dangling, so the table is emptied with it.
  fn_ = cGenTLFunctions{};
}

bool cProducer::GetBufferInfoAndRevoke(DS_HANDLE stream, BUFFER_HANDLE buffer,
                                       KELTRA_BUFFER_RECORD* info) const {
  if (!info) return false;
  if (fn_.DSGetBufferInfoAndRevoke) {
    return fn_.DSGetBufferInfoAndRevoke(stream, buffer, info) == GC_ERR_SUCCESS;
  }
  // The two results are kept apart and joined only at the end; chaining the calls with && would
  // skip the revoke after a failed read. False therefore does not tell which of the two failed.
  const bool filled = ReadBufferInfo(stream, buffer, info);
  const bool revoked = fn_.DSRevokeBuffer(stream, buffer, nullptr, nullptr) == GC_ERR_SUCCESS;
  return filled && revoked;
}

bool cProducer::ReadBufferInfo(DS_HANDLE stream, BUFFER_HANDLE buffer,
                               KELTRA_BUFFER_RECORD* info) const {
  INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
  size_t size = sizeof *info;
  // The size goes in as the room available and comes back as the amount written. A success with
  // any other size is not taken as a full record, and assembly starts over from a zeroed one.
  if (fn_.DSGetBufferInfo(stream, buffer, KELTRA_BUFFER_INFO_RECORD, &type, info, &size) ==
          GC_ERR_SUCCESS &&
      size == sizeof *info) {
    return true;
  }
  AssembleBufferInfo(stream, buffer, info);
  return info->validMask != 0;
}

void cProducer::AssembleBufferInfo(DS_HANDLE stream, BUFFER_HANDLE buffer,
                                   KELTRA_BUFFER_RECORD* info) const {
  // Clears what a partial answer may have left behind, and makes each unanswered field read as 0
  // with its valid bit off.
  std::memset(info, 0, sizeof *info);
  // One 8-byte answer; narrower types (BOOL8, INT32 ...) land in the low
  // bytes of the zeroed slot, which is how the record stores them.
  auto query = [&](BUFFER_INFO_CMD command, uint64_t* field) {
    uint64_t value = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    if (fn_.DSGetBufferInfo(stream, buffer, command, &type, &value, &size) != GC_ERR_SUCCESS) {
      return false;
    }
    if (field) *field = value;
    return true;
  };
  uint64_t incomplete = 0, present = 0;
  info->status = 0;
  // The second test overrides the first: incomplete with an image gives -1, incomplete without one
  // gives -4. A producer that does not answer the first query counts as complete, but silence on
  // the second counts as no image.
  if (query(BUFFER_INFO_IS_INCOMPLETE, &incomplete) && incomplete != 0) info->status = -1;
  if (!query(BUFFER_INFO_IMAGEPRESENT, &present) || present == 0) info->status = -4;

  // One row ties a query to the member it fills and the bit that vouches for it, so a further
  // plain field needs only a new row.
  struct cField {
    BUFFER_INFO_CMD command;
    uint64_t KELTRA_BUFFER_RECORD::*field;
    uint64_t valid;
  };
  static constexpr cField kFields[] = {
      {BUFFER_INFO_BASE, &KELTRA_BUFFER_RECORD::base, KELTRA_VALID_BASE},
      {BUFFER_INFO_SIZE, &KELTRA_BUFFER_RECORD::size, KELTRA_VALID_SIZE},
      {BUFFER_INFO_USER_PTR, &KELTRA_BUFFER_RECORD::userPointer, KELTRA_VALID_USER_PTR},
      {BUFFER_INFO_TIMESTAMP, &KELTRA_BUFFER_RECORD::timestamp, KELTRA_VALID_TIMESTAMP},
      {BUFFER_INFO_FRAMEID, &KELTRA_BUFFER_RECORD::frameId, KELTRA_VALID_FRAMEID},
      {BUFFER_INFO_SIZE_FILLED, &KELTRA_BUFFER_RECORD::sizeFilled, KELTRA_VALID_SIZE_FILLED},
      {BUFFER_INFO_WIDTH, &KELTRA_BUFFER_RECORD::width, KELTRA_VALID_WIDTH},
      {BUFFER_INFO_HEIGHT, &KELTRA_BUFFER_RECORD::height, KELTRA_VALID_HEIGHT},
      {BUFFER_INFO_XOFFSET, &KELTRA_BUFFER_RECORD::xOffset, KELTRA_VALID_XOFFSET},
      {BUFFER_INFO_YOFFSET, &KELTRA_BUFFER_RECORD::yOffset, KELTRA_VALID_YOFFSET},
      {BUFFER_INFO_XPADDING, &KELTRA_BUFFER_RECORD::xPadding, KELTRA_VALID_XPADDING},
      {BUFFER_INFO_YPADDING, &KELTRA_BUFFER_RECORD::yPadding, KELTRA_VALID_YPADDING},
      {BUFFER_INFO_IMAGEOFFSET, &KELTRA_BUFFER_RECORD::imageOffset, KELTRA_VALID_IMAGEOFFSET},
      {KELTRA_BUFFER_INFO_IMAGE_SIZE, &KELTRA_BUFFER_RECORD::imageSize, KELTRA_VALID_IMAGE_SIZE},
      {BUFFER_INFO_PAYLOADTYPE, &KELTRA_BUFFER_RECORD::payloadType, KELTRA_VALID_PAYLOADTYPE},
      {BUFFER_INFO_PIXELFORMAT, &KELTRA_BUFFER_RECORD::pixelFormat, KELTRA_VALID_PIXELFORMAT},
      {BUFFER_INFO_PIXELFORMAT_NAMESPACE, &KELTRA_BUFFER_RECORD::pixelFormatNamespace,
       KELTRA_VALID_PIXELFORMAT_NAMESPACE},
      {BUFFER_INFO_DELIVERED_IMAGEHEIGHT, &KELTRA_BUFFER_RECORD::deliveredImageHeight,
       KELTRA_VALID_DELIVERED_IMAGEHEIGHT},
      {BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE, &KELTRA_BUFFER_RECORD::deliveredChunkPayload,
       KELTRA_VALID_DELIVERED_CHUNKPAYLOADSIZE},
      {BUFFER_INFO_CHUNKLAYOUTID, &KELTRA_BUFFER_RECORD::chunkLayoutId, KELTRA_VALID_CHUNKLAYOUTID},
  };
  for (const cField& f : kFields) {
    // A refused query leaves both the member and its bit alone; readers must check the bit to tell
    // a real 0 from no answer.
    if (query(f.command, &(info->*f.field))) info->validMask |= f.valid;
  }
  // Producers that cannot tell the image size: what was filled, less the chunks.
  const uint64_t derived = KELTRA_VALID_DELIVERED_CHUNKPAYLOADSIZE | KELTRA_VALID_SIZE_FILLED;
  // Both inputs must be valid, and the comparison keeps the unsigned subtraction from wrapping.
  // 5000 bytes filled with 1000 of chunks give an image of 4000; 500 filled with 1000 of chunks
  // leave the size unset.
  if (!(info->validMask & KELTRA_VALID_IMAGE_SIZE) && (info->validMask & derived) == derived &&
      info->sizeFilled >= info->deliveredChunkPayload) {
    info->imageSize = info->sizeFilled - info->deliveredChunkPayload;
    info->validMask |= KELTRA_VALID_IMAGE_SIZE;
  }
  // Not one field was answered, so even a buffer that reported an image is marked unusable, and
  // ReadBufferInfo returns false.
  if (info->validMask == 0) info->status = -4;
}

}  // namespace ktr
