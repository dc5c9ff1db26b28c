#!/usr/bin/env bash
# Installs the Debian packages that building and testing everything needs,
# only those a machine lacks. qzm alone needs just cmake and g++.
set -euo pipefail
packages=(cmake g++ clang make pkg-config libgtest-dev libpng-dev
          libassimp-dev assimp-testmodels libmeshoptimizer-dev libtinyobjloader-dev chromium
          python3-pytest python3-numpy blender libfast-float-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
# the viewer's tests drive the browser from node, which may come from elsewhere
command -v node >/dev/null 2>&1 || missing+=(nodejs)
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
