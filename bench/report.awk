# Tabulates the lines of bench_swing and bench_startup (tab-separated) and
# ends with the summary line. Variables: cores, model, failed.

function abs(x) { return x < 0 ? -x : x }

$1 == "run" {
  n = ++runs
  platform[n] = $2; amplitude[n] = $3; length_[n] = $4; swings[n] = $5
  nominal[n] = $6; wall[n] = $7; ratio[n] = $8; errMedian[n] = $9; errP99[n] = $10
  cpu[n] = $11; steps[n] = $12; missed[n] = $13
  key = $2 "|" $3 "|" $4
  runKey[n] = key "|" ++runSeen[key]
}
$1 == "poll" {
  key = $2 "|" $3 "|" $4
  key = key "|" ++pollSeen[key]
  pollCpu[key] = $9; pollRatio[key] = $8; pollSwings[key] = $5
}
$1 == "startup" {
  started[$2] = 1; launches[$2] = $3; mapped[$2] = $4; painted[$2] = $5; hwm[$2] = $6
}

END {
  printf "machine: %s cores, %s\n\n", cores, model

  print "Runs of the real window, from the start click to Stop. Step error: |time a step is on"
  print "screen - step time|, from one painted frame to the next. CPU: the process's CPU time over"
  print "wall time; busy-poll: the same steps drawn with a busy-polling wait (1 oscillation)."
  print ""
  print "| amplitude cm | length cm | oscillations | platform | nominal s | wall s | wall/nominal | step error median ms | step error p99 ms | frames missed | CPU % | busy-poll CPU % | CPU ratio |"
  print "|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  worstW = ""; worstC = ""
  # Offscreen first, then the rest.
  for (pass = 1; pass <= 2; ++pass) {
    for (i = 1; i <= runs; ++i) {
      if ((pass == 1) != (platform[i] == "offscreen")) continue
      label = (amplitude[i] == 3 && length_[i] == 100 && swings[i] == 10) ? " (default)" : ""
      pc = pollCpu[runKey[i]]
      cr = (pc > 0) ? cpu[i] / pc : -1
      printf "| %d | %d | %d%s | %s | %.3f | %.3f | %.4f | %.2f | %.2f | %d | %.1f | %s | %s |\n",
        amplitude[i], length_[i], swings[i], label, platform[i], nominal[i], wall[i], ratio[i],
        errMedian[i], errP99[i], missed[i], cpu[i], (pc > 0 ? sprintf("%.1f", pc) : "n/a"),
        (cr >= 0 ? sprintf("%.3f", cr) : "n/a")
      if (worstW == "" || abs(ratio[i] - 1) > abs(worstW - 1)) worstW = ratio[i]
      if (cr >= 0 && (worstC == "" || cr > worstC)) worstC = cr
    }
  }
  print ""

  print "Start-up on Xvfb (xcb), from process start until the window is mapped and until it is"
  print "drawn; peak resident memory (VmHWM) once drawn. Medians; the programs launched in turn."
  print ""
  print "| program | launches | mapped ms | drawn ms | VmHWM MiB |"
  print "|---|---:|---:|---:|---:|"
  split("pendulum-lab bare bare+text", programs, " ")
  for (k = 1; k <= 3; ++k) {
    p = programs[k]
    if (!(p in started)) continue
    printf "| %s | %d | %.1f | %.1f | %.1f |\n", p, launches[p], mapped[p], painted[p], hwm[p] / 1024
  }
  print ""
  S = ""; R = ""
  if (("pendulum-lab" in started) && ("bare" in started) && painted["bare"] > 0 && hwm["bare"] > 0) {
    S = painted["pendulum-lab"] / painted["bare"]
    R = hwm["pendulum-lab"] / hwm["bare"]
  }
  if (("pendulum-lab" in started) && ("bare+text" in started) && painted["bare+text"] > 0) {
    printf "for comparison, against the bare window showing one line of text: start-up %.2f, memory %.2f\n\n",
      painted["pendulum-lab"] / painted["bare+text"], hwm["pendulum-lab"] / hwm["bare+text"]
  }

  missedTargets = ""
  if (worstW != "" && abs(worstW - 1) > 0.005) missedTargets = missedTargets sprintf("  wall/nominal %.4f: |W - 1| > 0.005\n", worstW)
  if (worstC != "" && worstC > 0.10) missedTargets = missedTargets sprintf("  cpu vs busy-poll %.3f > 0.10\n", worstC)
  if (S != "" && S > 1.5) missedTargets = missedTargets sprintf("  startup ratio %.2f > 1.5\n", S)
  if (R != "" && R > 1.3) missedTargets = missedTargets sprintf("  rss ratio %.2f > 1.3\n", R)
  if (worstW == "" || worstC == "" || S == "" || R == "") print "some figures are missing: a part of the benchmark failed to run"
  if (missedTargets != "") printf "targets missed:\n%s", missedTargets
  else if (worstW != "" && worstC != "" && S != "" && R != "") print "targets: all met"
  print ""

  printf "bench: wall/nominal worst %s, cpu vs busy-poll worst %s, startup ratio %s, rss ratio %s\n",
    (worstW == "" ? "n/a" : sprintf("%.4f", worstW)), (worstC == "" ? "n/a" : sprintf("%.3f", worstC)),
    (S == "" ? "n/a" : sprintf("%.2f", S)), (R == "" ? "n/a" : sprintf("%.2f", R))
  if (worstW == "" || worstC == "" || S == "" || R == "") exit 1
}
