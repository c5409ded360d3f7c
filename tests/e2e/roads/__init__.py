"""The road's driver and one module of steps per road; tests/e2e/road.py runs them in
order in one run of the program."""
