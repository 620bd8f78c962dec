#!/usr/bin/env python3
"""300 reads of 50 bytes from an AX-12 (ID 1) at 1 Mbps with a Python serial library's URL handlers.
Usage: pyserial_rfc2217.py URL  (rfc2217://127.0.0.1:PORT, socket://127.0.0.1:PORT or a device path)"""
import sys, time
import serial

port = serial.serial_for_url(sys.argv[1], baudrate=1000000, timeout=0.1)
request = bytes([0xFF, 0xFF, 1, 4, 2, 0, 50, (~(1 + 4 + 2 + 0 + 50)) & 0xFF])
start, failures = time.monotonic(), 0
for _ in range(300):
    port.write(request)
    failures += len(port.read(56)) != 56
seconds = time.monotonic() - start
print(f"{sys.argv[1]}: {300 / seconds:.0f} reads/s, {failures} failed")
