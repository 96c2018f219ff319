#!/usr/bin/env bash
# Makes a local certificate authority and a certificate for localhost / 127.0.0.1 signed by it,
# for running the reference service over HTTPS. Idempotent: existing files that are still valid
# for a day are kept.
#   scripts/make-certs.sh [DIR]     (default: run/certs)
# Writes DIR/ca.pem (hand it to the app as ANNEBABA_CA_FILE), DIR/ca.key, DIR/localhost.pem,
# DIR/localhost.key.
set -euo pipefail
root=$(dirname "$(readlink -f "$0")")/..
dir=${1:-$root/run/certs}
mkdir -p "$dir"
chmod 700 "$dir"
cd "$dir"

valid() { [ -s "$1" ] && openssl x509 -in "$1" -noout -checkend 86400 >/dev/null 2>&1; }

if ! valid ca.pem || [ ! -s ca.key ]; then
  rm -f ca.pem ca.key localhost.pem localhost.key
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 825 \
    -keyout ca.key -out ca.pem -subj "/CN=annebaba local demo CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" >/dev/null 2>&1
fi

if ! valid localhost.pem || [ ! -s localhost.key ] ||
   ! openssl verify -CAfile ca.pem localhost.pem >/dev/null 2>&1; then
  rm -f localhost.pem localhost.key localhost.csr
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout localhost.key -out localhost.csr -subj "/CN=localhost" >/dev/null 2>&1
  ext=$(mktemp)
  trap 'rm -f "$ext"' EXIT
  printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=serverAuth" "subjectAltName=DNS:localhost,IP:127.0.0.1" > "$ext"
  openssl x509 -req -in localhost.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 397 \
    -extfile "$ext" -out localhost.pem >/dev/null 2>&1
  rm -f localhost.csr ca.srl
fi
chmod 600 ca.key localhost.key
echo "$dir"
