"""What the project's tests, benchmarks and picture-making scripts share, one
concern to a module:

- programs: the two programs, their SCALE, title, menu name and icon
- settings: where the build under test is, read from the environment
- scratch: scratch folders, and private home and XDG folders
- waiting: waiting on a condition with a time-out
- xserver, xlib: a private Xvfb, and keys and windows over one X connection
- images: pictures and how they differ
- expected, traces: the calls the rules give, and the calls a program made
- reference: the expected pictures, drawn without the program
- native, wine, browser: the program under test on each target, all with
  the same methods: start, type a key, resize, photograph, close, and the
  exit status and output
- desktops: window managers and compositors
- checks: the checks every target shares
"""
