# shellcheck shell=bash disable=SC2154
# (SC2154: the name is the sourcing script's.)
# Signing with the publisher's OpenPGP key, for script/release and
# script/lib/apt-repository: sourced after common.sh; like it, it only
# defines, and its functions speak under the name set before they are called.

# Takes KEY to sign with: a key file is imported into a keyring of its own,
# which is removed when the script ends; anything else names a secret key in
# the user's own keyring, by fingerprint, ID or address. Sets signer to the
# key's fingerprint.
use_key() {
  gpg_options=(--batch --quiet)
  local named=("$1")
  if [ -f "$1" ]; then
    named=()
    key_home=$(mktemp -d)
    trap 'gpgconf --homedir "$key_home" --kill all 2>/dev/null; rm -rf "$key_home"' EXIT
    gpg_options+=(--homedir "$key_home")
    gpg "${gpg_options[@]}" --import "$1" 2>/dev/null || { echo "$name: $1 holds no OpenPGP key that gpg can read" >&2; exit 1; }
  fi
  signer=$(gpg "${gpg_options[@]}" --with-colons --list-secret-keys -- "${named[@]}" 2>/dev/null |
           awk -F: '$1 == "fpr" { print $10; exit }')
  [ -n "$signer" ] || { echo "$name: no secret key '$1' to sign with, in a key file or in gpg's keyring" >&2; exit 1; }
}

# Signs FILE into OUT by the key use_key took: --detach-sign or --clearsign.
sign() {
  gpg "${gpg_options[@]}" --yes --armor --local-user "$signer" "$1" --output "$3" "$2" \
    || { echo "$name: gpg could not sign $2 with $signer" >&2; exit 1; }
}

# Writes the key's public half, armoured, to OUT.
export_key() {
  gpg "${gpg_options[@]}" --armor --export "$signer" >"$1"
}
