#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need. Idempotent:
# apt-get runs only when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache
  libboost1.81-dev nlohmann-json3-dev libfmt-dev libpcre2-dev libicu-dev libssl-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev libcairo2-dev libpango1.0-dev libqpdf-dev qpdf libqrencode-dev
  libpoppler-cpp-dev poppler-utils libzip-dev libpng-dev libturbojpeg0-dev
  icc-profiles-free fonts-inter fonts-dejavu-core fonts-liberation2
  fonts-material-design-icons-iconfont
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qtqml qml6-module-qtqml-models qt6-translations-l10n
  qml6-module-qt-labs-folderlistmodel qt6-charts-dev qml6-module-qtcharts
  qt6-positioning-dev libqt6positioning6-plugins
  qcoro-qt6-dev qtkeychain-qt6-dev g++-mingw-w64-x86-64-posix
  python3 libxml2-utils unzip zbar-tools python3-openpyxl python3-vobject python3-cryptography
  python3-holidays python3-dateutil libexif-dev
  libcurl4-openssl-dev python3-aiosmtpd xdg-utils
  libsaxonhe-java default-jre-headless
  aqbanking-tools
  clang libclang-rt-14-dev
  hledger
  libtesseract-dev tesseract-ocr tesseract-ocr-deu
)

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
echo "Installiere fehlende Pakete: ${missing[*]}"
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
