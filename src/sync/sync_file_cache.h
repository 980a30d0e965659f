#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/library_sync_document.h"
#include "sync/sync_failure.h"
#include "sync/sync_file.h"

namespace vennic {

// What the folder sync remembers between runs, so that a run over files nobody changed costs a few
// stat calls instead of decoding tens of megabytes every 15 seconds. A file's decoded document (or
// its failure) is reused while its signature is the same. Used by one run at a time, on that run's
// thread; the controller drops it when it stops watching the folder.
struct SyncFileCache {
  struct File {
    SyncFileSignature signature;
    std::shared_ptr<const LibrarySyncDocument> document;  // none when the file failed
    std::optional<SyncFailure> failure;
    std::vector<std::string> farFuture;  // keys of entries left out
    std::uint64_t seen = 0;  // the last read that met it
  };
  // By path, relative to the chosen folder.
  std::unordered_map<std::string, File> files;
  std::uint64_t reads = 0;

  // The files the last read merged, with what came of them; reused whole while none changed.
  using Inputs = std::vector<std::pair<std::string, SyncFileSignature>>;
  struct Read {
    Inputs inputs;
    bool waitingForDownload = false;
    LibrarySyncDocument document;
    std::vector<SyncFailure> skipped;
  };
  std::optional<Read> lastRead;

  // This computer's files as the last write left them: while a file keeps that signature, it holds
  // exactly those entries.
  struct Written {
    SyncFileSignature signature;
    LibrarySyncDocument entries;
  };
  std::map<std::string, Written, std::less<>> written;  // by file name

  // The library's entry document right after the last import, when it equalled what that run
  // published: it holds everything the last read merged, and this computer's files hold exactly its
  // entries while they keep their signatures. Shares its parts with the library's document, so the
  // next run tells "nothing changed" at a glance. The controller sets it between runs.
  std::optional<LibrarySyncDocument> imported;
};

}  // namespace vennic
