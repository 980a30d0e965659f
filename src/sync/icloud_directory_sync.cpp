#include "sync/icloud_directory_sync.h"

#include "library/app_settings.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "sync/sync_folder.h"

namespace vennic {
namespace {

// "%@" replaced by `value`, as the table's placeholder promises.
std::string format(const std::string& text, const std::string& value) {
  std::string result = text;
  auto at = result.find("%@");
  if (at != std::string::npos) result.replace(at, 2, value);
  return result;
}

std::string technicalDescription(const Error& error) {
  return error.domain + " " + std::to_string(error.code) + ": " + error.message;
}

}  // namespace

ICloudDirectorySync::ICloudDirectorySync(Defaults& defaults)
    : defaults_(defaults), status_(L("等待同步")) {}

void ICloudDirectorySync::setStatus(std::string status) {
  if (status_ == status) return;
  status_ = std::move(status);
  signalChanged.emit();
}

void ICloudDirectorySync::setSyncing(bool syncing) {
  if (syncing_ == syncing) return;
  syncing_ = syncing;
  signalChanged.emit();
}

void ICloudDirectorySync::switchedOff() {
  // Linux has no folder query to stop: every file is local.
  setStatus(L("已关闭"));
}

Task<> ICloudDirectorySync::synchronize(LibraryStore& store, AppSettings& settings) {
  if (!settings.iCloudSyncEnabled()) {
    setStatus(L("已关闭"));
    co_return;
  }
  if (syncing_ || store.persistenceError()) co_return;
  auto guard = lifetime_.guard();
  syncing_ = true;
  status_ = L("正在同步…");
  signalChanged.emit();

  auto folder = SyncFolder::path(defaults_);
  std::optional<std::string> account;
  if (folder) {
    // The marker lies in a folder that a network share may back: read it off the main thread.
    // (The job is named: GCC 12 destroys a lambda temporary inside co_await twice.)
    auto readMarker = [path = *folder] { return SyncFolder::accountID(path); };
    account = co_await onWorker(std::move(readMarker));
    if (!guard.alive()) co_return;
  }
  if (!folder || !account) {
    finishNotAvailable();
    co_return;
  }
  auto prepared = store.prepareDirectorySync(*account);
  if (!prepared) {
    finishFailed(prepared.error());
    co_return;
  }
  directoryURL_ = *folder;
  signalChanged.emit();

  auto exchanged = co_await exchange(store, *folder);
  if (!guard.alive()) co_return;
  if (!exchanged) {
    finishFailed(exchanged.error());
    co_return;
  }
  status_ = L("已同步");
  lastSync_ = Date::now();
  diagnostic_.reset();
  syncing_ = false;
  signalChanged.emit();
}

Task<Result<Ok, Error>> ICloudDirectorySync::exchange(LibraryStore&, const std::string&) {
  // The exchange of entry files is not built yet; say so rather than claim a sync that did not
  // happen.
  co_return Error{kVennicErrorDomain, 2, L("此版本尚不能与同步文件夹交换资料。")};
}

void ICloudDirectorySync::finishNotAvailable() {
  status_ = L("请登录 iCloud 并开启 iCloud Drive，本地资料仍可使用。");
  diagnostic_.reset();
  directoryURL_.reset();
  syncing_ = false;
  signalChanged.emit();
}

void ICloudDirectorySync::finishFailed(const Error& error) {
  status_ = format(L("同步未完成：%@"), error.message);
  diagnostic_ = technicalDescription(error);
  syncing_ = false;
  signalChanged.emit();
}

}  // namespace vennic
