/*
 * Owns the open store and relays its changes as signals; on replacement and destruction alike the
 * subscription goes before the store is closed.
 */
#include "ui/store_context.h"

#include "data/src/store.h"

namespace korvane::ui {

StoreContext::StoreContext(QObject* parent) : QObject(parent) {}

StoreContext::~StoreContext() {
  subscription_.reset();
  if (store_) store_->close();
}

void StoreContext::setStore(std::unique_ptr<Store> store) {
  subscription_.reset();
  if (store_) store_->close();
  store_ = std::move(store);
  // A null store leaves the context empty, without a listener.
  if (store_) subscription_ = store_->listen([this] { emit changed(); });
  emit storeChanged();
  emit changed();
}

void StoreContext::toast(const QString& message, bool error) {
  emit toastRequested(message, error);
}

}  // namespace korvane::ui
