"""The environment the benchmark scripts run the program in: offscreen, with a home and XDG
folders of its own below `root`, so no settings or data of the machine's user change a
figure."""

import os


def private_environment(root):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                 "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"):
        path = os.path.join(root, name.lower())
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    env["XDG_DATA_DIRS"] = os.path.join(root, "none")
    return env
