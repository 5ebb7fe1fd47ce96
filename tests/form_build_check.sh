#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One build after an edit of a form is enough: in the build under test, the
# object of every source that includes a form's header (ui_*.h) depends on the
# form itself. Ninja does not know uic's headers as made by the autogen step,
# and compiled such a source only in the build after the one that made its
# header anew. Other generators track the header themselves.
# Usage: form_build_check.sh SOURCE_DIR BUILD_DIR GENERATOR
set -euo pipefail
source_dir=$1
build_dir=$2
generator=$3
if [[ $generator != Ninja* ]]; then
    echo "not a Ninja build: nothing to check"
    exit 0
fi

cd "$source_dir"
targets=$(ninja -C "$build_dir" -t targets all)
checked=0
status=0
while IFS= read -r source; do
    form=$(sed -n 's|^#include "ui_\(.*\)\.h"|\1.ui|p' "$source" | head -n 1)
    while IFS= read -r object; do
        checked=$((checked + 1))
        # The query is read whole first: grep -q would stop reading at the
        # first match, and under pipefail ninja's broken pipe would count as
        # a missing dependency.
        query=$(ninja -C "$build_dir" -t query "$object")
        if ! grep -q "^    | .*/${form}\$" <<<"$query"; then
            echo "$object does not depend on $form"
            status=1
        fi
    done < <(sed -n "s|^\(.*/${source}\.o\): .*|\1|p" <<<"$targets")
done < <(grep -rl --include='*.cpp' '^#include "ui_' drill highscore bench)
if [ "$checked" -eq 0 ]; then
    echo "no object of a form's user found in $build_dir"
    exit 1
fi
exit $status
