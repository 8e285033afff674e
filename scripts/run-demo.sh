#!/usr/bin/env bash
# Sets up the machine, builds, creates the demo database in demo/ (once) and starts the program there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ ! -f demo/server.dat ]; then
  mkdir -p demo
  password=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 10)
  printf '%s\n' "$password" | build/tools/qordb/qordb init demo --driver sqlite --password-stdin
  build/tools/qordb/qordb demo demo | tee demo/users.txt
  printf 'admin  administrator  %s\n' "$password" >> demo/users.txt
  chmod 600 demo/users.txt
  echo "Logins and passwords of the demo users: demo/users.txt"
fi
# The report templates, where the program looks for them; edits made in demo/print stay.
mkdir -p demo/print
cp -n print/*.html demo/print/
# The manual of this checkout, as an installed program has it.
if [ -d Help ] && [ ! -e demo/Help ]; then ln -s ../Help demo/Help; fi
cd demo
exec ../build/src/qor
