# Debian source packages through an apt configuration of the caller's own: the same Debian
# mirror and suite as the machine's own entry, as deb-src, with its own index and download
# cache; the machine's own sources stay untouched. Sourced by the scripts that build Debian
# sources (scripts/windows-deps.sh, scripts/pappl.sh):
#   debian_source_init NAME DIR   index under DIR/apt (messages say NAME); refreshes it, or
#                                 keeps the last one when there is no network
#   debian_source_version PACKAGE the source version the index offers
#   debian_source_dir PACKAGE VERSION DIR [upstream-ok]
#                                 unpacks that version into DIR once (with Debian's patches
#                                 applied) and prints DIR; with upstream-ok, the upstream
#                                 tarball alone when Debian's part cannot be fetched

debian_source_init() {
  debian_source_name=$1
  local apt_dir=$2/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  debian_source_apt=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
                     -o Dir::Etc::SourceParts=/nonexistent -o "Dir::State::Lists=$apt_dir/lists"
                     -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root -qq)
  # The machine's own Debian entry: its URI and main suite (the one without a -updates or
  # -security suffix).
  if [[ ! -s $apt_dir/sources.list ]]; then
    local entry
    entry=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
            awk '$2 !~ /-/ && $1 ~ /debian/ {print; exit}')
    [[ -n $entry ]] || { echo "$debian_source_name: no Debian entry in the apt sources" >&2; exit 1; }
    echo "deb-src $entry main" >"$apt_dir/sources.list"
  fi
  # A failed refresh (no network) keeps the index of the last run.
  apt-get "${debian_source_apt[@]}" update >/dev/null 2>&1 ||
    echo "$debian_source_name: the source index could not be refreshed; using the last one" >&2
}

debian_source_version() {
  local version
  version=$(apt-cache "${debian_source_apt[@]}" showsrc "$1" |
    awk -v p="$1" '/^Package:/ {ok = ($2 == p)} ok && /^Version:/ {print $2; exit}')
  [[ -n $version ]] || { echo "$debian_source_name: no source of $1" >&2; exit 1; }
  echo "$version"
}

debian_source_dir() {
  local package=$1 version=$2 dir=$3 upstream_ok=${4:-}
  if [[ ! -f $dir/.unpacked ]]; then
    local download=$dir.download
    rm -rf "$dir" "$download"
    mkdir -p "$download"
    if (cd "$download" &&
        apt-get "${debian_source_apt[@]}" source --download-only "$package=$version" \
          >/dev/null 2>"$dir.errors")
    then
      dpkg-source --no-check -x "$download"/*.dsc "$dir" >/dev/null
    elif [[ $upstream_ok == upstream-ok ]] && compgen -G "$download/*.orig.tar.*" >/dev/null; then
      # apt checked the upstream tarball against the index; the caller knows that Debian's
      # part of this version changes no source.
      echo "$debian_source_name: Debian's part of $package $version could not be fetched;" \
        "unpacking the upstream source alone" >&2
      mkdir -p "$dir"
      tar -xf "$download"/*.orig.tar.* -C "$dir" --strip-components=1
    else
      echo "$debian_source_name: the source of $package $version could not be fetched:" >&2
      cat "$dir.errors" >&2
      rm -rf "$download" "$dir.errors"
      exit 1
    fi
    rm -rf "$download" "$dir.errors"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}
