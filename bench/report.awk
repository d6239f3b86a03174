# Tabulates the lines of bench_swing, bench_floor and bench_startup
# (tab-separated) and ends with the summary line. A file whose name starts
# with "two-" holds the runs on two cores. Variables: cores, model.

function abs(x) { return x < 0 ? -x : x }
function phaseOf(file) { return file ~ /(^|\/)two-[^\/]*$/ ? "two" : "all" }
function coresLabel(phase) { return phase == "two" ? "2, one busy" : cores }
function fmt(x, f) { return x == "" ? "n/a" : sprintf(f, x) }

FNR == 1 { phase = phaseOf(FILENAME) }

$1 == "run" {
  n = ++runs
  runPhase[n] = phase
  platform[n] = $2; amplitude[n] = $3; length_[n] = $4; swings[n] = $5
  nominal[n] = $6; wall[n] = $7; ratio[n] = $8; errMedian[n] = $9; errP99[n] = $10
  cpu[n] = $11; steps[n] = $12; missed[n] = $13
  key = phase "|" $2 "|" $3 "|" $4
  pollKey[n] = $2 "|" $3 "|" $4 "|" ++runSeen[key]
  floorKey[n] = phase "|" $2 "|" $3 "|" $4 "|" $5
}
$1 == "floor" {
  floorCpu[phase "|" $2 "|" $3 "|" $4 "|" $5] = $9
}
$1 == "poll" {
  key = $2 "|" $3 "|" $4
  pollCpu[key "|" ++pollSeen[key]] = $9
}
$1 == "startup" {
  key = phase "|" $2
  started[key] = 1; launches[key] = $3; mapped[key] = $4; painted[key] = $5; hwm[key] = $6
}

END {
  printf "machine: %s cores, %s\n\n", cores, model

  print "Runs of the real window, from the start click to Stop. Step error: |time a step is on"
  print "screen - step time|, from one painted frame to the next. CPU: the process's CPU time over"
  print "wall time. Floor: the same steps of the scene drawn as plainly as Qt allows (bench_floor),"
  print "run beside the window. Busy-poll: the same steps drawn with a busy-polling wait (1"
  print "oscillation, all cores). \"2, one busy\": the window and its floor confined to two cores,"
  print "one of them kept busy by a loop of the benchmark's."
  print ""
  print "| cores | amplitude cm | length cm | oscillations | platform | nominal s | wall s | wall/nominal | step error median ms | step error p99 ms | frames missed | CPU % | floor CPU % | CPU vs floor | busy-poll CPU % | CPU vs busy-poll |"
  print "|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  worstW = ""; worstF = ""
  split("all two", phases, " ")
  for (ph = 1; ph <= 2; ++ph) {
    for (pass = 1; pass <= 2; ++pass) {  # offscreen first, then the rest
      for (i = 1; i <= runs; ++i) {
        if (runPhase[i] != phases[ph] || (pass == 1) != (platform[i] == "offscreen")) continue
        label = (amplitude[i] == 3 && length_[i] == 100 && swings[i] == 10) ? " (default)" : ""
        pc = (pollKey[i] in pollCpu) ? pollCpu[pollKey[i]] : ""
        fc = (floorKey[i] in floorCpu) ? floorCpu[floorKey[i]] : ""
        cr = (pc > 0) ? cpu[i] / pc : ""
        fr = (fc > 0) ? cpu[i] / fc : ""
        printf "| %s | %d | %d | %d%s | %s | %.3f | %.3f | %.4f | %.2f | %.2f | %d | %.1f | %s | %s | %s | %s |\n",
          coresLabel(runPhase[i]), amplitude[i], length_[i], swings[i], label, platform[i], nominal[i], wall[i],
          ratio[i], errMedian[i], errP99[i], missed[i], cpu[i], fmt(fc, "%.1f"), fmt(fr, "%.2f"), fmt(pc, "%.1f"),
          fmt(cr, "%.3f")
        if (worstW == "" || abs(ratio[i] - 1) > abs(worstW - 1)) worstW = ratio[i]
        if (fr == "") missingFloor = 1
        else if (worstF == "" || fr > worstF) worstF = fr
      }
    }
  }
  if (missingFloor) worstF = ""
  print ""

  print "Start-up on Xvfb (xcb), from process start until the window is mapped and until it is"
  print "drawn; peak resident memory (VmHWM) once drawn. Medians; the programs launched in turn."
  print "bare+text: a bare window of the same size with one line in the labels' serif face;"
  print "window-floor: the window's content (texts, faces, pictures) in stock Qt widgets alone."
  print ""
  print "| cores | program | launches | mapped ms | drawn ms | VmHWM MiB |"
  print "|---|---|---:|---:|---:|---:|"
  split("pendulum-lab window-floor bare+text bare", programs, " ")
  S = ""; R = ""; missingStart = 0
  for (ph = 1; ph <= 2; ++ph) {
    for (k = 1; k <= 4; ++k) {
      key = phases[ph] "|" programs[k]
      if (!(key in started)) continue
      printf "| %s | %s | %d | %.1f | %.1f | %.1f |\n", (phases[ph] == "two" ? "2, pinned" : cores), programs[k],
        launches[key], mapped[key], painted[key], hwm[key] / 1024
    }
  }
  print ""
  for (ph = 1; ph <= 2; ++ph) {
    lab = phases[ph] "|pendulum-lab"; text = phases[ph] "|bare+text"; bare = phases[ph] "|bare"
    floor = phases[ph] "|window-floor"
    if (!(lab in started) || !(text in started) || painted[text] <= 0 || hwm[text] <= 0) {
      missingStart = 1
      continue
    }
    s = painted[lab] / painted[text]; r = hwm[lab] / hwm[text]
    if (S == "" || s > S) S = s
    if (R == "" || r > R) R = r
    printf "on %s: start-up %.2f and memory %.2f of the window with one line of text",
      (phases[ph] == "two" ? "2 cores, pinned" : cores " cores"), s, r
    if ((bare in started) && painted[bare] > 0 && hwm[bare] > 0) {
      printf "; %.2f and %.2f of the empty one", painted[lab] / painted[bare], hwm[lab] / hwm[bare]
    }
    print ""
    if ((floor in started) && painted[floor] > 0 && hwm[floor] > 0) {
      printf "  the window floor: %.2f and %.2f of the window with text; pendulum-lab %.2f and %.2f of the floor\n",
        painted[floor] / painted[text], hwm[floor] / hwm[text], painted[lab] / painted[floor], hwm[lab] / hwm[floor]
    }
  }
  if (missingStart) { S = ""; R = "" }
  print ""

  missedTargets = ""
  if (worstW != "" && abs(worstW - 1) > 0.001) missedTargets = missedTargets sprintf("  wall/nominal %.4f: |W - 1| > 0.001\n", worstW)
  if (worstF != "" && worstF > 1.3) missedTargets = missedTargets sprintf("  cpu vs floor %.2f > 1.3\n", worstF)
  if (S != "" && S > 1.35) missedTargets = missedTargets sprintf("  startup vs text window %.2f > 1.35\n", S)
  if (R != "" && R > 1.10) missedTargets = missedTargets sprintf("  rss vs text window %.2f > 1.10\n", R)
  complete = worstW != "" && worstF != "" && S != "" && R != ""
  if (!complete) print "some figures are missing: a part of the benchmark failed to run"
  if (missedTargets != "") printf "targets missed:\n%s", missedTargets
  else if (complete) print "targets: all met"
  print ""

  printf "bench: wall/nominal worst %s, cpu vs floor worst %s, startup vs text window %s, rss vs text window %s\n",
    fmt(worstW, "%.4f"), fmt(worstF, "%.2f"), fmt(S, "%.2f"), fmt(R, "%.2f")
  if (!complete) exit 1
}
