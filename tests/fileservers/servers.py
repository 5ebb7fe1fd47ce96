# SPDX-License-Identifier: GPL-3.0-or-later
"""Real file servers on the loopback, and their shares mounted as a school's
computers mount them: Samba served to the FUSE SMB client smbnetfs, and
OpenSSH's sshd to sshfs. Each mount stands for one computer. Everything lives
under one working directory and is stopped again by `stop()`."""

import os
import shutil
import signal
import socket
import subprocess
import time


def wait_until(probe, what, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if probe():
            return
        time.sleep(0.05)
    raise RuntimeError(f"timed out waiting for {what}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_open(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


class FileServers:
    def __init__(self, workdir):
        self.workdir = workdir
        self.share = os.path.join(workdir, "share")
        self.processes = []
        self.mounts = []
        self.ssh_port = free_port()

    def start(self):
        os.makedirs(self.share)
        os.chmod(self.share, 0o777)
        self._start_samba()
        self._start_sshd()

    # --- servers -----------------------------------------------------------

    def _start_samba(self):
        base = os.path.join(self.workdir, "samba")
        dirs = {name: os.path.join(base, name) for name in ("private", "lock", "state", "cache", "pid", "log")}
        for path in dirs.values():
            os.makedirs(path)
        self.smb_conf = os.path.join(base, "smb.conf")
        with open(self.smb_conf, "w") as conf:
            conf.write(f"""[global]
  workgroup = SCHULE
  netbios name = SCHULSERVER
  interfaces = lo
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  server role = standalone server
  private dir = {dirs['private']}
  lock directory = {dirs['lock']}
  state directory = {dirs['state']}
  cache directory = {dirs['cache']}
  pid directory = {dirs['pid']}
  log file = {dirs['log']}/%m.log
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[klasse]
  path = {self.share}
  read only = no
  valid users = root
""")
        subprocess.run(["smbpasswd", "-c", self.smb_conf, "-s", "-a", "root"], input=b"klasse\nklasse\n",
                       check=True, stdout=subprocess.DEVNULL)
        # A session of its own, made here: smbd ends its whole process group
        # when it stops.
        self.processes.append(subprocess.Popen(["/usr/sbin/smbd", "-s", self.smb_conf, "--foreground",
                                                "--no-process-group"],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                               start_new_session=True))
        wait_until(lambda: port_open(445), "Samba on port 445")

    def _start_sshd(self):
        base = os.path.join(self.workdir, "ssh")
        os.makedirs(base)
        self.host_key = os.path.join(base, "host_key")
        self.user_key = os.path.join(base, "user_key")
        for key in (self.host_key, self.user_key):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
        shutil.copy(self.user_key + ".pub", os.path.join(base, "authorized_keys"))
        config = os.path.join(base, "sshd_config")
        with open(config, "w") as conf:
            conf.write(f"""Port {self.ssh_port}
ListenAddress 127.0.0.1
HostKey {self.host_key}
PidFile {base}/sshd.pid
AuthorizedKeysFile {base}/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
Subsystem sftp internal-sftp
""")
        os.makedirs("/run/sshd", exist_ok=True)
        self.processes.append(subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", config],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                               start_new_session=True))
        wait_until(lambda: port_open(self.ssh_port), "sshd")

    # --- mounts: one a computer ------------------------------------------

    def mount_sshfs(self, name):
        point = os.path.join(self.workdir, name)
        os.makedirs(point)
        # allow_other: the pupils of a computer are other users than the one
        # who mounted the share.
        subprocess.run(["sshfs", "-o", f"IdentityFile={self.user_key},StrictHostKeyChecking=no,"
                        f"UserKnownHostsFile=/dev/null,port={self.ssh_port},LogLevel=ERROR,allow_other",
                        f"root@127.0.0.1:{self.share}", point], check=True)
        self.mounts.append(point)
        wait_until(lambda: os.path.ismount(point), f"sshfs at {point}")
        return point

    def mount_smbnetfs(self, name):
        point = os.path.join(self.workdir, name)
        home = os.path.join(self.workdir, "home-" + name)
        os.makedirs(point)
        os.makedirs(os.path.join(home, ".smb"))
        conf = os.path.join(home, ".smb", "smbnetfs.conf")
        with open(conf, "w") as out:
            out.write('auth "127.0.0.1" "root" "klasse"\n')
        os.chmod(conf, 0o600)
        open(os.path.join(home, ".smb", "smb.conf"), "w").close()
        subprocess.run(["smbnetfs", point], env=dict(os.environ, HOME=home), check=True)
        self.mounts.append(point)
        share = os.path.join(point, "127.0.0.1", "klasse")
        wait_until(lambda: os.path.isdir(share), f"smbnetfs at {point}")
        return share

    def stop(self):
        for point in reversed(self.mounts):
            subprocess.run(["fusermount3", "-u", "-z", point], stderr=subprocess.DEVNULL)
        for process in self.processes:
            process.send_signal(signal.SIGTERM)
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
