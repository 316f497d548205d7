"""Just enough of a WebSocket client (RFC 6455) for the browsers' own
protocols on 127.0.0.1 (Chromium's DevTools, WebDriver BiDi): text messages,
masked as a client must, with no extensions, and JSON commands answered by
their id."""

import base64
import json
import os
import socket
import struct
import urllib.parse


class Connection:
    def __init__(self, url, timeout):
        parts = urllib.parse.urlsplit(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {parts.path} HTTP/1.1\r\nHost: {parts.netloc}\r\n"
                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
                          .encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            self.buffer += self._receive()
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        if not head.startswith(b"HTTP/1.1 101"):
            raise ConnectionError(f"no WebSocket at {url}: {head.splitlines()[0]!r}")

    def _receive(self):
        chunk = self.sock.recv(1 << 16)
        if not chunk:
            raise ConnectionError("the WebSocket was closed")
        return chunk

    def _take(self, count):
        while len(self.buffer) < count:
            self.buffer += self._receive()
        taken, self.buffer = self.buffer[:count], self.buffer[count:]
        return taken

    def send(self, text):
        data = text.encode()
        length = len(data)
        if length < 126:
            header = struct.pack(">BB", 0x81, 0x80 | length)
        elif length < 1 << 16:
            header = struct.pack(">BBH", 0x81, 0x80 | 126, length)
        else:
            header = struct.pack(">BBQ", 0x81, 0x80 | 127, length)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
        self.sock.sendall(header + mask + masked)

    def recv(self):
        """The next whole text message."""
        message = b""
        while True:
            first, second = self._take(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._take(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._take(8))[0]
            payload = self._take(length)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise ConnectionError("the WebSocket was closed")
            if opcode in (0x9, 0xA):  # ping and pong carry nothing for us
                continue
            message += payload
            if first & 0x80:
                return message.decode()

    def exchange(self, message, events):
        """Sends message, a JSON object with an "id", and returns the reply
        with that id; the messages that come before it, the protocol's
        events, are added to events."""
        self.send(json.dumps(message))
        while True:
            reply = json.loads(self.recv())
            if reply.get("id") == message["id"]:
                return reply
            events.append(reply)

    def close(self):
        self.sock.close()
