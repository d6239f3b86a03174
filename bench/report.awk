# Tabulates the lines of bench_swing, bench_floor, bench_scene_floor and
# bench_startup (tab-separated) and ends with the summary line. A file's name
# starts with its phase: "all-" (every core), "two-" (two cores, one busy),
# "slow-" (each program held to a tenth of a core), "poll-"; a run's figures
# are the medians of its rounds. Variables: cores, rounds, model. Exits 1
# when a figure is missing or a target is missed.

function abs(x) { return x < 0 ? -x : x }
function phaseOf(file) { sub(/.*\//, "", file); sub(/-.*/, "", file); return file }
function coresLabel(phase) { return phase == "two" ? "2, one busy" : phase == "slow" ? "0.1 each" : cores }
function fmt(x, f) { return x == "" ? "n/a" : sprintf(f, x) }
function add(key, value) { values[key] = (key in values) ? values[key] " " value : value }
# The median of the values gathered under `key`, or "" if there are none.
function median(key,    n, v, i, j, t) {
  if (!(key in values)) return ""
  n = split(values[key], v, " ")
  for (i = 2; i <= n; ++i) {
    t = v[i] + 0
    for (j = i - 1; j >= 1 && v[j] + 0 > t; --j) v[j + 1] = v[j]
    v[j + 1] = t
  }
  return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}

# The round a file belongs to: its name is PHASE-rROUND-PROGRAM-PLATFORM.
function roundOf(file) { sub(/.*\//, "", file); return match(file, /-r[0-9]+-/) ? substr(file, RSTART + 2, RLENGTH - 3) : "" }

FNR == 1 { phase = phaseOf(FILENAME); round = roundOf(FILENAME) }

$1 == "run" {
  key = phase "|" $2 "|" $3 "|" $4 "|" $5
  if (!(key in seen)) { seen[key] = 1; order[++rows] = key; rowPhase[key] = phase }
  platform[key] = $2; amplitude[key] = $3; length_[key] = $4; swings[key] = $5; nominal[key] = $6
  add(key "|wall", $7); add(key "|ratio", $8); add(key "|errMedian", $9); add(key "|errP99", $10)
  add(key "|cpu", $11); add(key "|missed", $13); add(key "|frames", $14); add(key "|paints", $15)
  windowCpu[key "|" round] = $11
}
$1 == "floor" || $1 == "scene" {
  key = phase "|" $2 "|" $3 "|" $4 "|" $5
  add(key "|" $1 "Cpu", $9); add(key "|" $1 "Ratio", $8)
  floorCpu[$1 "|" key "|" round] = $9
}
$1 == "poll" {
  pollCpu[$2 "|" $3 "|" $4] = $9
}
$1 == "launch" {
  launchPainted[phase "|" $2 "|" $3] = $5
}
$1 == "startup" {
  key = phase "|" $2
  started[key] = 1; launches[key] = $3; mapped[key] = $4; painted[key] = $5; hwm[key] = $6
}

END {
  # The window against each floor round by round, as they ran side by side:
  # a busy moment of the machine weighs on both sides of a round's ratio
  # alike. A row's ratio is the median of its rounds'.
  for (pair in windowCpu) {
    for (f = 1; f <= 2; ++f) {
      floorName = f == 1 ? "scene" : "floor"
      if ((floorName "|" pair) in floorCpu && floorCpu[floorName "|" pair] > 0) {
        k = pair; sub(/\|[^|]*$/, "", k)
        add(k "|" floorName "Vs", windowCpu[pair] / floorCpu[floorName "|" pair])
      }
    }
  }
  printf "machine: %s cores, %s\n\n", cores, model

  print "Runs of the real window, from the start click to Stop, each figure the median of " rounds " rounds."
  print "Step error: |time a step is on screen - step time|, from one painted frame to the next. CPU:"
  print "the process's CPU time over wall time. Scene floor: the same steps drawn by one widget that"
  print "paints the white area, the thread and both pictures (bench_scene_floor); floor: the same"
  print "with the pictures as widgets of their own (bench_floor); both run beside the window."
  print "Busy-poll: the same steps drawn with a busy-polling wait (1 oscillation, all cores). \"2, one"
  print "busy\": all confined to two cores, one of them kept busy by a loop of the benchmark's."
  print "Frames per step: the window's paints of its backing store, each with one flush (the step's"
  print "and the time field's); widget paints: paint events of its widgets, per step."
  print ""
  print "| cores | amplitude cm | length cm | oscillations | platform | nominal s | wall s | wall/nominal | step error median ms | step error p99 ms | frames missed | frames per step | widget paints per step | CPU % | scene floor CPU % | CPU vs scene floor | floor CPU % | CPU vs floor | busy-poll CPU % | CPU vs busy-poll |"
  print "|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  worstW = ""; worstF = ""; missingFloor = 0
  split("all two", phases, " ")
  for (ph = 1; ph <= 2; ++ph) {
    for (pass = 1; pass <= 2; ++pass) {  # offscreen first, then the rest
      for (r = 1; r <= rows; ++r) {
        key = order[r]
        if (rowPhase[key] != phases[ph] || (pass == 1) != (platform[key] == "offscreen")) continue
        label = (amplitude[key] == 3 && length_[key] == 100 && swings[key] == 10) ? " (default)" : ""
        cpu = median(key "|cpu"); ratio = median(key "|ratio")
        pk = platform[key] "|" amplitude[key] "|" length_[key]
        pc = (pk in pollCpu) ? pollCpu[pk] : ""
        sc = median(key "|sceneCpu"); fc = median(key "|floorCpu")
        sr = median(key "|sceneVs"); fr = median(key "|floorVs"); cr = (pc > 0) ? cpu / pc : ""
        printf "| %s | %d | %d | %d%s | %s | %.3f | %.3f | %.4f | %.2f | %.2f | %d | %s | %s | %.1f | %s | %s | %s | %s | %s | %s |\n",
          coresLabel(rowPhase[key]), amplitude[key], length_[key], swings[key], label, platform[key], nominal[key],
          median(key "|wall"), ratio, median(key "|errMedian"), median(key "|errP99"), median(key "|missed"),
          fmt(median(key "|frames"), "%.2f"), fmt(median(key "|paints"), "%.2f"), cpu,
          fmt(sc, "%.1f"), fmt(sr, "%.2f"), fmt(fc, "%.1f"), fmt(fr, "%.2f"), fmt(pc, "%.1f"), fmt(cr, "%.3f")
        if (worstW == "" || abs(ratio - 1) > abs(worstW - 1)) worstW = ratio
        if (sr == "") missingFloor = 1
        else if (worstF == "" || sr > worstF) worstF = sr
        if (sr != "") add("rowsF", sr)
      }
    }
  }
  medianF = median("rowsF")
  if (missingFloor) { worstF = ""; medianF = "" }
  print ""

  print "On a slow machine: the window and each floor held to a tenth of one core by a cgroup of its"
  print "own, all cores otherwise; wall time against the nominal time and CPU load, medians of " rounds " rounds."
  print ""
  print "| platform | amplitude cm | length cm | oscillations | nominal s | wall/nominal | scene floor wall/nominal | floor wall/nominal | step error p99 ms | frames missed | CPU % | scene floor CPU % |"
  print "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  Ws = ""; WsScene = ""; slowRows = 0; missingSlow = 0
  for (pass = 1; pass <= 2; ++pass) {
    for (r = 1; r <= rows; ++r) {
      key = order[r]
      if (rowPhase[key] != "slow" || (pass == 1) != (platform[key] == "offscreen")) continue
      ++slowRows
      ratio = median(key "|ratio"); sceneRatio = median(key "|sceneRatio")
      printf "| %s | %d | %d | %d | %.3f | %.4f | %s | %s | %.2f | %d | %.1f | %s |\n", platform[key], amplitude[key],
        length_[key], swings[key], nominal[key], ratio, fmt(sceneRatio, "%.4f"), fmt(median(key "|floorRatio"), "%.4f"),
        median(key "|errP99"), median(key "|missed"), median(key "|cpu"), fmt(median(key "|sceneCpu"), "%.1f")
      if (Ws == "" || abs(ratio - 1) > abs(Ws - 1)) Ws = ratio
      if (sceneRatio == "") missingSlow = 1
      else if (WsScene == "" || abs(sceneRatio - 1) > abs(WsScene - 1)) WsScene = sceneRatio
    }
  }
  if (!slowRows || missingSlow) { Ws = ""; WsScene = "" }
  if (WsScene != "") printf "\nworst wall/nominal on the slow machine: the window %.4f, the scene floor %.4f\n", Ws, WsScene
  print ""

  print "Start-up on Xvfb (xcb), from process start until the window is mapped and until it is"
  print "drawn; peak resident memory (VmHWM) once drawn. Medians; the programs launched in turn,"
  print "round by round, and start-up compared round by round (the median of the rounds' ratios). The"
  print "server starts at 1280 x 1024 and offers 1024 x 768, which pendulum-lab switches to."
  print "window-floor: the window's content (texts, faces, pictures) in stock Qt widgets alone;"
  print "bare+text: a bare window of the same size with one line in the labels' serif face."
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
    lab = phases[ph] "|pendulum-lab"; floor = phases[ph] "|window-floor"; text = phases[ph] "|bare+text"
    if (!(lab in started) || !(floor in started) || painted[floor] <= 0 || hwm[floor] <= 0) {
      missingStart = 1
      continue
    }
    # Start-up round by round: the programs of a round launched one after
    # the other, a busy stretch of the machine weighs on both. The median of
    # the rounds' ratios; of the medians where the rounds are not there.
    for (round = 1; (lab "|" round) in launchPainted; ++round) {
      if (launchPainted[floor "|" round] > 0) add(lab "|startRatio", launchPainted[lab "|" round] / launchPainted[floor "|" round])
    }
    s = (lab "|startRatio") in values ? median(lab "|startRatio") : painted[lab] / painted[floor]
    r = hwm[lab] / hwm[floor]
    if (S == "" || s > S) S = s
    if (R == "" || r > R) R = r
    printf "on %s: start-up %.2f and memory %.2f of the window floor",
      (phases[ph] == "two" ? "2 cores, pinned" : cores " cores"), s, r
    if ((text in started) && painted[text] > 0 && hwm[text] > 0) {
      printf "; the window floor %.2f and %.2f of the window with one line of text",
        painted[floor] / painted[text], hwm[floor] / hwm[text]
    }
    print ""
  }
  if (missingStart) { S = ""; R = "" }
  print ""

  missedTargets = ""
  if (worstW != "" && abs(worstW - 1) > 0.001) missedTargets = missedTargets sprintf("  wall/nominal %.4f: |W - 1| > 0.001\n", worstW)
  # At or below the simplest drawing of the scene; a row may be above it by
  # the floor's own spread from run to run.
  if (medianF != "" && medianF > 1.0) missedTargets = missedTargets sprintf("  cpu vs scene floor, median of the rows %.2f > 1.0\n", medianF)
  if (worstF != "" && worstF > 1.05) missedTargets = missedTargets sprintf("  cpu vs scene floor, worst row %.2f > 1.05\n", worstF)
  if (S != "" && S > 1.10) missedTargets = missedTargets sprintf("  startup vs window floor %.2f > 1.10\n", S)
  if (R != "" && R > 1.05) missedTargets = missedTargets sprintf("  rss vs window floor %.2f > 1.05\n", R)
  # No worse than the scene floor's own, within the timing target.
  if (Ws != "" && abs(Ws - 1) > abs(WsScene - 1) && abs(Ws - 1) > 0.001) {
    missedTargets = missedTargets sprintf("  slow wall/nominal %.4f worse than the scene floor's %.4f\n", Ws, WsScene)
  }
  complete = worstW != "" && worstF != "" && S != "" && R != "" && Ws != ""
  if (!complete) print "some figures are missing: a part of the benchmark failed to run"
  if (missedTargets != "") printf "targets missed:\n%s", missedTargets
  else if (complete) print "targets: all met"
  print ""

  printf "bench: wall/nominal worst %s, cpu vs scene floor median %s worst %s, startup vs window floor %s, rss vs window floor %s, slow wall/nominal worst %s\n",
    fmt(worstW, "%.4f"), fmt(medianF, "%.2f"), fmt(worstF, "%.2f"), fmt(S, "%.2f"), fmt(R, "%.2f"), fmt(Ws, "%.4f")
  # A miss fails make bench as a missing figure does.
  if (!complete || missedTargets != "") exit 1
}
