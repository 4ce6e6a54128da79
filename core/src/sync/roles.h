#pragma once

// What a user of the shared data may do. The sets are fixed in the program;
// the sync server only sends the role's name. Inline what the sync server
// holds pushes to as well: it takes this header without the sync library.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/model.h"

namespace korvane {

enum class Permission {
  documentsRead,
  documentsWrite,
  documentsFinalize,
  contactsWrite,
  articlesWrite,
  projectsWrite,
  financeRead,
  financeWrite,
  reportsExport,
  personnelRead,
  personnelWrite,
  settingsWrite,
  usersManage,
};

inline constexpr std::array<EnumEntry<Permission>, 13> kPermissions{{
    {Permission::documentsRead, "documentsRead", "Belege ansehen"},
    {Permission::documentsWrite, "documentsWrite", "Belege bearbeiten"},
    {Permission::documentsFinalize, "documentsFinalize", "Belege abschließen und stornieren"},
    {Permission::contactsWrite, "contactsWrite", "Kontakte bearbeiten"},
    {Permission::articlesWrite, "articlesWrite", "Artikel bearbeiten"},
    {Permission::projectsWrite, "projectsWrite", "LV-Projekte und Aufmaß bearbeiten"},
    {Permission::financeRead, "financeRead", "Ausgaben, Bank, Kasse ansehen"},
    {Permission::financeWrite, "financeWrite", "Ausgaben, Bank, Kasse bearbeiten"},
    {Permission::reportsExport, "reportsExport", "Auswertungen, DATEV und ZIP-Export"},
    {Permission::personnelRead, "personnelRead", "Mitarbeiter, Zeiten und Löhne ansehen"},
    {Permission::personnelWrite, "personnelWrite", "Mitarbeiter, Zeiten und Löhne bearbeiten"},
    {Permission::settingsWrite, "settingsWrite", "Firmeneinstellungen ändern"},
    {Permission::usersManage, "usersManage", "Benutzer verwalten"},
}};

enum class Role { owner, accounting, staff, taxAdvisor };

inline constexpr std::array<EnumEntry<Role>, 4> kRoles{{
    {Role::owner, "owner", "Inhaber"},
    {Role::accounting, "accounting", "Buchhaltung"},
    {Role::staff, "staff", "Mitarbeiter"},
    {Role::taxAdvisor, "taxAdvisor", "Steuerberater (nur lesen)"},
}};

inline std::string_view name(Permission p) { return enumName(kPermissions, p); }
inline std::string_view label(Permission p) { return enumLabel(kPermissions, p); }
// "Permission.usersManage"
std::string debugText(Permission p);
// Writing permissions end in "Write", plus documentsFinalize.
bool isWriting(Permission p);

inline std::string_view name(Role r) { return enumName(kRoles, r); }
inline std::string_view label(Role r) { return enumLabel(kRoles, r); }
// "Role.owner"
std::string debugText(Role r);

// The role's permissions in the order of Permission.
std::vector<Permission> permissions(Role r);
// Whether the role's set holds the permission.
inline bool can(Role r, Permission p) {
  switch (r) {
    case Role::owner:
      return true;
    case Role::accounting:
      return p != Permission::usersManage;
    case Role::staff:
      return p == Permission::documentsRead || p == Permission::documentsWrite ||
             p == Permission::contactsWrite || p == Permission::articlesWrite ||
             p == Permission::projectsWrite;
    case Role::taxAdvisor:
      return p == Permission::documentsRead || p == Permission::financeRead ||
             p == Permission::reportsExport || p == Permission::personnelRead;
  }
  return false;
}

// No writing permission at all: only taxAdvisor.
bool readOnly(Role r);
// The member of that name; staff for any other name and for none.
inline Role roleByName(std::optional<std::string_view> name) {
  if (!name) return Role::staff;
  for (const auto& e : kRoles)
    if (e.name == *name) return e.value;
  return Role::staff;
}

// What a user needs to change record `id` of the synced store `entity`, as
// the repository asks before it writes there; the sync server holds every
// push to the same. None for the encryption record (settings "e2e"): only
// the owner sets up encryption.
inline std::optional<Permission> writePermission(std::string_view entity, std::string_view id) {
  using P = Permission;
  // Manual tasks and recurring plans are kept beside the documents.
  if (entity == "documents" || entity == "tasks" || entity == "recurring") return P::documentsWrite;
  if (entity == "contacts") return P::contactsWrite;
  if (entity == "articles") return P::articlesWrite;
  if (entity == "projects") return P::projectsWrite;
  if (entity == "expenses" || entity == "bank" || entity == "cashbooks" ||
      entity == "recurringExpenses" || entity == "bookings" || entity == "journal" ||
      entity == "assets")
    return P::financeWrite;
  if (entity == "employees" || entity == "employeeTimes") return P::personnelWrite;
  if (entity == "files") {
    // Attachments of documents and of projects and their sheets: every role
    // that may write the one may write the other.
    if (id.starts_with("att-") || id.starts_with("mail-")) return P::documentsWrite;
    if (id.starts_with("gaeb-")) return P::projectsWrite;
    if (id.starts_with("expense-")) return P::financeWrite;
    if (id.starts_with("datev-")) return P::reportsExport;
    return P::settingsWrite;
  }
  if (entity == "settings") {
    if (id == "e2e") return std::nullopt;
    if (id.starts_with("plan-")) return P::financeWrite;  // the year's budget
    return P::settingsWrite;
  }
  // Key shares, and stores of a newer version: who may change the settings.
  return P::settingsWrite;
}

// Whether the role may write that record: the owner always, the others
// where they hold its permission (none for the encryption record).
inline bool mayWrite(Role r, std::string_view entity, std::string_view id) {
  if (r == Role::owner) return true;
  const std::optional<Permission> p = writePermission(entity, id);
  return p && can(r, *p);
}

}  // namespace korvane
