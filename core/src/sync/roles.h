#pragma once

// What a user of the shared data may do. The sets are fixed in the program;
// the sync server only sends the role's name.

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
bool can(Role r, Permission p);
// No writing permission at all: only taxAdvisor.
bool readOnly(Role r);
// The member of that name; staff for any other name and for none.
Role roleByName(std::optional<std::string_view> name);

}  // namespace korvane
