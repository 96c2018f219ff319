#!/bin/sh
# Makes a small H.264 test clip: make-test-clip.sh OUT WIDTHxHEIGHT FPS SECONDS [audio]
# The picture is ffmpeg's moving colour test pattern; "audio" adds a quiet sine tone.
# Keyframes every second keep seeks cheap.
set -eu
out=$1 size=$2 fps=$3 seconds=$4 audio=${5:-}
tmp="$out.part.mp4"
if [ "$audio" = audio ]; then
    ffmpeg -nostdin -loglevel error -y \
        -f lavfi -i "testsrc2=size=$size:rate=$fps:duration=$seconds" \
        -f lavfi -i "sine=frequency=440:duration=$seconds" \
        -c:v libx264 -preset veryfast -crf 32 -g "$fps" -pix_fmt yuv420p \
        -c:a aac -b:a 24k -movflags +faststart "$tmp"
else
    ffmpeg -nostdin -loglevel error -y \
        -f lavfi -i "testsrc2=size=$size:rate=$fps:duration=$seconds" \
        -c:v libx264 -preset veryfast -crf 32 -g "$fps" -pix_fmt yuv420p \
        -movflags +faststart "$tmp"
fi
mv "$tmp" "$out"
