#pragma once

// "Schnittstelle für Skripte und Claude Code (nur dieses Gerät)": the local
// HTTP API of this device on or off, its port, its key, whether it may
// finalise documents, and the command that registers the companion bridge.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "ui/shell/store_context.h"

namespace korvane::api {
class LocalApi;
}

namespace korvane::ui {

class ApiSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(QString port READ port NOTIFY changed)
  Q_PROPERTY(bool tokenShown READ tokenShown NOTIFY changed)
  Q_PROPERTY(QString tokenText READ tokenText NOTIFY changed)
  Q_PROPERTY(bool allowFinalize READ allowFinalize NOTIFY changed)
  Q_PROPERTY(QString mcpCommand READ mcpCommand CONSTANT)

 public:
  // Where the running local API comes from: the start-up that opened the
  // repository (the context's parent); tests give their own.
  using Source = std::function<api::LocalApi*()>;

  explicit ApiSettingsModel(QObject* parent = nullptr) : QObject(parent) {}

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  void useLocalApi(Source source) { source_ = std::move(source); }

  bool enabled() const;
  QString subtitle() const;
  QString port() const;
  bool tokenShown() const { return tokenShown_; }
  QString tokenText() const;
  bool allowFinalize() const;
  QString mcpCommand() const;
  QString token() const;

  Q_INVOKABLE void setEnabled(bool on);
  // "Port" confirmed with Enter or left: 1024 to 65535, else "Port zwischen
  // 1024 und 65535".
  Q_INVOKABLE bool submitPort(const QString& text);
  Q_INVOKABLE void toggleToken();
  Q_INVOKABLE void copyToken();
  Q_INVOKABLE void newToken();
  Q_INVOKABLE void setAllowFinalize(bool on);
  Q_INVOKABLE void copyCommand();

 signals:
  void storeContextChanged();
  void changed();

 private:
  api::LocalApi* localApi() const;
  // Stores the preferences and brings the API in line with them.
  void apply();

  QPointer<StoreContext> context_;
  QMetaObject::Connection watch_;
  Source source_;
  bool tokenShown_ = false;
};

}  // namespace korvane::ui
