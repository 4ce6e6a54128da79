#pragma once

// Which TAN method, and where the method needs one, which TAN medium the
// client logs in with; and the dialogs for the login, the media lookup and
// the synchronisation. The user is asked only where a choice is open.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fints/src/tan/tan_types.h"

namespace korvane::fints {

class FinTs3Dialog;
class FinTs3Protocol;

// The TAN part of the saved session: the chosen method code and medium
// name, and the method codes the bank allowed this user (feedback 3920).
struct TanChoice {
  std::optional<std::string> tanMethod{};
  std::optional<std::string> tanMedium{};
  std::optional<std::vector<std::string>> allowedMethods{};

  // A new method starts without a medium.
  void useTanMethod(std::string code) {
    tanMethod = std::move(code);
    tanMedium.reset();
  }
};

// The user's choices. A list of one is taken without asking; a selector
// that chooses nothing yields the first of the list.
struct TanChoosers {
  std::function<QCoro::Task<TanMethod>(std::vector<TanMethod>)> chooseMethod{};
  std::function<QCoro::Task<TanMedium>(std::vector<TanMedium>)> chooseMedium{};
};

class TanSelection {
 public:
  TanSelection(FinTs3Protocol& protocol, TanChoice& state, TanChoosers prompts)
      : protocol_(protocol), state_(state), prompts_(std::move(prompts)) {}

  std::vector<std::string> allowedMethods() const;
  // Never empty; FinTsTanSetupException where the user may use only
  // methods this client cannot run.
  std::vector<TanMethod> available() const;
  TanMethod method() const;
  bool twoStepMethodChosen() const;
  QCoro::Task<void> ensureMethodChosen();
  // Moves away from a refused method; whether a login is worth repeating.
  QCoro::Task<bool> replace(TanMethod refused);
  bool mediumToLookUp() const;
  // Stores the medium chosen from a looked-up list (none: no list came).
  QCoro::Task<void> chooseMedium(std::optional<std::vector<TanMedium>> media);

  struct LookupDialog {
    std::unique_ptr<FinTs3Dialog> dialog;
    bool mediumLeftOut = false;  // the login leaves out a medium the method requires
    bool placeholder = false;    // the login names the medium "noref"
  };
  std::unique_ptr<FinTs3Dialog> newDialog();
  LookupDialog lookupDialog();
  std::unique_ptr<FinTs3Dialog> synchronizationDialog();
  // True only the first time: media lookups then name the medium "noref".
  bool namePlaceholderInLookups();

 private:
  static bool needsMediumChoice(const TanMethod& method);
  bool lacksMedium(const TanMethod& method) const;
  QCoro::Task<std::optional<std::string>> chooseMediumFor(TanMethod method,
                                                          std::vector<TanMedium> media);

  FinTs3Protocol& protocol_;
  TanChoice& state_;
  TanChoosers prompts_;
  // Methods whose media lookup yielded no medium: not looked up again.
  std::map<std::string, std::optional<std::vector<TanMedium>>> mediaLookups_;
  bool oneStepRefused_ = false;
  bool placeholderInLookups_ = false;
};

}  // namespace korvane::fints
