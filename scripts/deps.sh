# Installs the Debian packages the build needs, when any is missing.
# Sourced by scripts/start and scripts/test.
velmora_packages="cmake ninja-build g++ qt6-base-dev nlohmann-json3-dev libgl-dev fonts-noto-cjk $*"
missing=""
for p in $velmora_packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends $missing
fi
