#!/usr/bin/env bash
# Makes a throw-away certificate authority and one server certificate for the given host names.
# Usage: make-test-pki.sh OUTDIR HOST...   → OUTDIR/ca.pem, OUTDIR/server.pem, OUTDIR/server.key
set -euo pipefail
out=$1
shift
mkdir -p "$out"
cd "$out"
[[ -f ca.pem && -f server.pem && -f server.key ]] && exit 0

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 \
  -subj "/CN=Tessora end-to-end test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null

san=""
for host in "$@"; do
  san+="${san:+,}DNS:$host"
done
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr \
  -subj "/CN=$1" 2>/dev/null
printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$san" > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
  -days 30 -extfile server.ext 2>/dev/null
rm -f server.csr server.ext ca.srl
