#!/usr/bin/python3
"""A real SMTP server for the mail tests, on 127.0.0.1 and a free port.

Writes the port to --port-file once it listens; one user and password (AUTH
LOGIN and PLAIN); STARTTLS with the given certificate, in which case AUTH is
only offered inside TLS; refuses one chosen recipient with 550; writes each
delivered message to --maildir as N.eml (the bytes as received) with N.rcpt
(one accepted recipient a line). Ends after --lifetime seconds or when its
standard input closes.
"""
import argparse
import asyncio
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, maildir, refused):
        self.maildir = maildir
        self.refused = refused
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == self.refused:
            return '550 5.1.1 mailbox unavailable'
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.maildir, str(self.count))
        with open(base + '.rcpt.tmp', 'w') as out:
            out.write('\n'.join(envelope.rcpt_tos) + '\n')
        with open(base + '.eml.tmp', 'wb') as out:
            out.write(envelope.original_content)
        # The message file appears last and whole.
        os.rename(base + '.rcpt.tmp', base + '.rcpt')
        os.rename(base + '.eml.tmp', base + '.eml')
        return '250 Message accepted for delivery'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--port-file', required=True)
    parser.add_argument('--maildir', required=True)
    parser.add_argument('--user', required=True)
    parser.add_argument('--password', required=True)
    parser.add_argument('--cert')
    parser.add_argument('--key')
    parser.add_argument('--refuse', default='')
    parser.add_argument('--lifetime', type=float, default=60)
    args = parser.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        # Not handled: aiosmtpd answers a failure with 535 itself.
        return AuthResult(success=ok, handled=False)

    tls = None
    if args.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.cert, args.key)

    handler = Handler(args.maildir, args.refuse)

    def factory():
        return SMTP(handler, tls_context=tls, auth_require_tls=tls is not None,
                    authenticator=authenticator, hostname='localhost')

    async def serve():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(factory, host='127.0.0.1', port=0)
        port = server.sockets[0].getsockname()[1]
        with open(args.port_file + '.tmp', 'w') as out:
            out.write(str(port))
        os.rename(args.port_file + '.tmp', args.port_file)
        stdin_closed = loop.run_in_executor(None, sys.stdin.buffer.read)
        try:
            await asyncio.wait_for(stdin_closed, args.lifetime)
        except asyncio.TimeoutError:
            pass
        server.close()

    asyncio.run(serve())
    # The executor thread may still be blocked on stdin.
    os._exit(0)


if __name__ == '__main__':
    main()
