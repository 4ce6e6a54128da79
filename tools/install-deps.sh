#!/usr/bin/env bash
# Installs the Debian packages Korvane needs. Idempotent: apt-get runs only
# when something is missing.
#   tools/install-deps.sh run    what building and running the program need
#   tools/install-deps.sh test   that, and what the tests, benchmarks and
#                                fuzzing need besides (the default)
set -euo pipefail

set_name=${1:-test}

# Building the release and running it.
run_packages=(
  g++ cmake ninja-build pkg-config ccache
  libboost1.81-dev nlohmann-json3-dev libfmt-dev libpcre2-dev libicu-dev libssl-dev zlib1g-dev
  libpugixml-dev libxml2-dev libcairo2-dev libpango1.0-dev libqpdf-dev libqrencode-dev
  libpoppler-cpp-dev libzip-dev libpng-dev libturbojpeg0-dev
  libcurl4-openssl-dev libtesseract-dev tesseract-ocr tesseract-ocr-deu
  icc-profiles-free fonts-inter fonts-dejavu-core fonts-liberation2
  fonts-material-design-icons-iconfont
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qtqml qml6-module-qtqml-models qt6-translations-l10n
  qml6-module-qt-labs-folderlistmodel qt6-charts-dev qml6-module-qtcharts
  qt6-positioning-dev libqt6positioning6-plugins
  qt6-multimedia-dev qml6-module-qtmultimedia gstreamer1.0-plugins-good gstreamer1.0-libav
  qcoro-qt6-dev qtkeychain-qt6-dev xdg-utils
)

# Only the tests, benchmarks and fuzz runs: test frameworks, the outside
# checkers the tests compare against (PDF, XML, ZIP, JPEG, barcode, bookkeeping and
# banking tools, Python modules, Saxon for the e-invoice rules), the Windows
# cross compiler for the host's compile check, clang for fuzzing, the virtual
# X server, a window manager and the X headers for the display tests; the
# firm's sync server (server/), built with the tests, with its SQLite and
# PostgreSQL libraries, a PostgreSQL its tests start for themselves, and sudo,
# the client package and iproute2 for its README's commands as an
# administrator types them.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  qpdf poppler-utils libxml2-utils unzip zbar-tools libjpeg-turbo-progs
  python3 python3-openpyxl python3-vobject python3-cryptography python3-holidays
  python3-dateutil python3-aiosmtpd
  libsaxonhe-java default-jre-headless
  aqbanking-tools hledger
  g++-mingw-w64-x86-64-posix
  clang libclang-rt-14-dev lld
  xvfb openbox libxcb1-dev
  libsqlite3-dev libpq-dev postgresql postgresql-client sudo iproute2
)

case $set_name in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "Aufruf: tools/install-deps.sh [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  apt=(apt-get)
else
  apt=(sudo apt-get)
fi
export DEBIAN_FRONTEND=noninteractive
"${apt[@]}" update -qq

# One line before the download: how many packages, how much to fetch and to
# keep, as apt reckons it (its own wording is English and spread over lines).
plan=$(LC_ALL=C "${apt[@]}" install --assume-no --no-install-recommends "${missing[@]}" 2>/dev/null || true)
count=$(sed -nE 's/^[0-9]+ upgraded, ([0-9]+) newly installed.*/\1/p' <<<"$plan")
download=$(sed -nE 's/^Need to get ([^ ]+ [kMG]?B)(\/[^ ]+ [kMG]?B)? of archives.*/\1/p' <<<"$plan")
disk=$(sed -nE 's/^After this operation, ([^ ]+ [kMG]?B) of additional disk space.*/\1/p' <<<"$plan")
de() { sed -e 's/\./,/' <<<"$1"; }
upgraded=$(sed -nE 's/^([0-9]+) upgraded, [0-9]+ newly installed.*/\1/p' <<<"$plan")
also=
[ "${upgraded:-0}" -gt 0 ] && also=" und aktualisiere $upgraded"
# Fetched and set up are the new packages and the upgraded ones.
total=$(( ${count:-${#missing[@]}} + ${upgraded:-0} ))
echo "Installiere ${count:-${#missing[@]}} Debian-Pakete$also (Download $(de "${download:-unbekannt}"), danach $(de "${disk:-unbekannt}") mehr auf dem Datenträger) …"

# apt and dpkg say some thousand lines; they go to a log, and a line every
# 50 packages says how far it got. The log is shown only when it fails.
log_dir=build
mkdir -p "$log_dir" 2>/dev/null || log_dir=${TMPDIR:-/tmp}
log=$log_dir/install-deps.log
"${apt[@]}" install -y -q --no-install-recommends "${missing[@]}" >"$log" 2>&1 &
apt_pid=$!
trap 'kill "$apt_pid" 2>/dev/null || true' EXIT
progress() {  # $1: lines of the log that mark a package, $2: what happened
  local n
  n=$(grep -c "$1" "$log" || true)
  if [ $(( n / 50 )) -gt $(( ${shown[$2]:-0} / 50 )) ] || { [ "$n" -eq "$total" ] && [ "${shown[$2]:-0}" -lt "$n" ]; }; then
    shown[$2]=$n
    echo "  $n von $total Paketen $2"
  fi
}
declare -A shown=()
while kill -0 "$apt_pid" 2>/dev/null; do
  sleep 2
  progress '^Get:' geladen
  progress '^Unpacking ' entpackt
  progress '^Setting up ' eingerichtet
done
trap - EXIT
if ! wait "$apt_pid"; then
  tail -n 30 "$log" >&2
  echo "Die Installation der Debian-Pakete ist fehlgeschlagen; die ganze Ausgabe steht in $log." >&2
  exit 1
fi
echo "  Fertig."
