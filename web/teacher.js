// The teacher's page: the class as the server last said it (its state,
// fetched every second), each running session's screen as a thumbnail (a
// watcher's WebSocket, drawn by the trainee page's own Screen), the runs,
// the chart of their costs, and the forms that end sessions and set the
// assignment.  Every text from the server goes in as text, never as HTML.

import { Screen } from '/screen.js';
import { Section, decodeMessage } from '/wire.js';

const PollMs = 1000;
// Thumbnails connect a few at a time (the server limits the connections one
// address opens at once), and again a moment after a refused one.
const ThumbnailsConnecting = 4;
const ThumbnailRetryMs = 2000;
const Strategies = [
  { key: 'sorting', name: '100% Sorting', colour: '#55ffff' },
  { key: 'zero', name: 'Zero Inspection', colour: '#ffff55' },
  { key: 'sampling', name: 'Sampling', colour: '#ff55ff' },
];
const ScenarioFields = ['lot_size', 'pmin', 'pmax', 'cycle', 'k1', 'k2', 'n', 'c'];
const SvgNs = 'http://www.w3.org/2000/svg';

const traineesBody = document.querySelector('#trainees tbody');
const runsBody = document.querySelector('#runs tbody');
const chart = document.getElementById('class-chart');
const connection = document.getElementById('connection');
const assignmentForm = document.getElementById('assignment');
const assignmentStatus = document.getElementById('assignment-status');

const rows = new Map();  // session id -> { row, cells, thumb }
let runsShown = -1;
let assignmentShown = false;

function cell(row, className) {
  const td = document.createElement('td');
  if (className) td.className = className;
  row.appendChild(td);
  return td;
}

function post(path, body) {
  return fetch(path, {
    method: 'POST', body: body || new URLSearchParams(), credentials: 'same-origin',
  });
}

const waitingThumbnails = [];
let connectingThumbnails = 0;

function nextThumbnails() {
  while (connectingThumbnails < ThumbnailsConnecting && waitingThumbnails.length > 0)
    connectThumbnail(waitingThumbnails.shift());
}

// A thumbnail: the session's screen through a watcher that gets at most one
// message a second; its messages are taken in the order they came.
function openThumbnail(entry) {
  const screenCanvas = document.createElement('canvas');
  const cursorCanvas = document.createElement('canvas');
  entry.thumb.append(screenCanvas, cursorCanvas);
  entry.screen = new Screen(screenCanvas, cursorCanvas);
  waitingThumbnails.push(entry);
  nextThumbnails();
}

function connectThumbnail(entry) {
  const screen = entry.screen;
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(scheme + '//' + location.host + '/teacher/ws/' + entry.id +
                               '?thumb');
  socket.binaryType = 'arraybuffer';
  entry.socket = socket;
  connectingThumbnails += 1;
  let opened = false;
  socket.addEventListener('open', () => {
    opened = true;
    connectingThumbnails -= 1;
    nextThumbnails();
  });
  socket.addEventListener('close', () => {
    if (!opened) {
      connectingThumbnails -= 1;
      setTimeout(() => {
        if (entry.watch) waitingThumbnails.push(entry);
        nextThumbnails();
      }, ThumbnailRetryMs);
    }
    nextThumbnails();
  });
  let queue = Promise.resolve();
  socket.addEventListener('message', (e) => {
    queue = queue.then(async () => {
      const { sections } = await decodeMessage(e.data);
      for (const section of sections) {
        try {
          if (section.kind === Section.Hello) screen.hello(section);
          else if (section.kind === Section.Cells) screen.takeCells(section);
          else if (section.kind === Section.Cursor) screen.takeCursor(section);
          else if (section.kind === Section.Frame) screen.takeFrame(section);
        } catch (error) {
          console.warn('korvelan: a thumbnail cannot show a section: ' + error);
        }
      }
    });
  });
}

function sessionRow(session) {
  const row = document.createElement('tr');
  row.dataset.session = session.id;
  const cells = {
    name: cell(row, 'name'), state: cell(row, 'state'), started: cell(row, 'started'),
    runs: cell(row, 'runs'), screen: cell(row, 'screen'), end: cell(row, 'end'),
  };
  const thumb = document.createElement('div');
  thumb.className = 'thumb';
  cells.screen.appendChild(thumb);
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = 'End';
  button.addEventListener('click', (e) => {
    e.stopPropagation();
    post('/teacher/end/' + session.id).then(poll);
  });
  cells.end.appendChild(button);
  row.addEventListener('click', () => {
    location.href = '/teacher/watch/' + session.id;
  });
  const entry = { id: session.id, row, cells, thumb, button, screen: null, socket: null,
                  watch: false };
  rows.set(session.id, entry);
  traineesBody.appendChild(row);
  return entry;
}

function showSessions(sessions) {
  for (const session of sessions) {
    const entry = rows.get(session.id) || sessionRow(session);
    entry.cells.name.textContent = session.name || '(no name)';
    entry.cells.state.textContent = session.state;
    entry.cells.state.className = 'state state-' + session.state;
    entry.cells.started.textContent = new Date(session.started * 1000).toLocaleString();
    entry.cells.runs.textContent = String(session.runs);
    entry.button.hidden = session.state === 'ended';
    entry.watch = session.watch;
    if (!entry.screen && session.watch) openThumbnail(entry);
  }
}

function numberCell(row, text) {
  cell(row).textContent = text;
}

function showRuns(runs) {
  if (runs.length === runsShown) return;
  runsShown = runs.length;
  runsBody.textContent = '';
  for (const run of runs) {
    const row = document.createElement('tr');
    cell(row, 'name').textContent = run.name || '(no name)';
    for (const field of ['lot_size', 'pmin', 'pmax', 'cycle', 'k1', 'k2', 'n', 'c', 'lots', 'seed'])
      numberCell(row, String(run[field]));
    for (const { key } of Strategies) {
      numberCell(row, run[key].observed);
      numberCell(row, run[key].expected);
      numberCell(row, run[key].exact.toFixed(4));
    }
    runsBody.appendChild(row);
  }
  drawChart(runs);
}

function svg(name, attributes, parent) {
  const element = document.createElementNS(SvgNs, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  if (parent) parent.appendChild(element);
  return element;
}

function scenarioText(run) {
  return 'N=' + run.lot_size + ' p=' + run.pmin + '..' + run.pmax + ' cycle ' + run.cycle +
         ' K1=' + run.k1 + ' K2=' + run.k2 + ' n=' + run.n + ' c=' + run.c;
}

// One chart per scenario: a column per strategy with each run's average
// observed cost as a dot and the exact expected cost as a line, and how
// often each strategy was the cheapest of a run.
function drawChart(runs) {
  chart.textContent = '';
  const groups = new Map();
  for (const run of runs) {
    const key = ScenarioFields.map((f) => run[f]).join('/');
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(run);
  }
  const width = 480, height = 300, top = 40, bottom = 60, left = 60, column = (width - left) / 3;
  for (const group of groups.values()) {
    const values = [];
    for (const run of group)
      for (const { key } of Strategies) values.push(Number(run[key].observed), run[key].exact);
    let low = Math.min(...values), high = Math.max(...values);
    if (high - low < 1e-9) { low -= 1; high += 1; }
    const pad = (high - low) * 0.1;
    low = Math.max(0, low - pad);
    high += pad;
    const y = (v) => top + (height - top - bottom) * (1 - (v - low) / (high - low));
    const picture = svg('svg', { width, height, viewBox: '0 0 ' + width + ' ' + height,
                                 role: 'img', class: 'scenario' }, chart);
    svg('text', { x: 4, y: 16 }, picture).textContent = scenarioText(group[0]) + ' (' +
        group.length + (group.length === 1 ? ' run)' : ' runs)');
    for (const v of [low, (low + high) / 2, high]) {
      svg('line', { x1: left - 4, x2: width, y1: y(v), y2: y(v), stroke: '#444' }, picture);
      svg('text', { x: 4, y: y(v) + 4 }, picture).textContent = v.toFixed(2);
    }
    const cheapest = Strategies.map(() => 0);
    for (const run of group) {
      const costs = Strategies.map(({ key }) => Number(run[key].observed));
      const least = Math.min(...costs);
      costs.forEach((c, i) => { if (c === least) cheapest[i] += 1; });
    }
    Strategies.forEach(({ key, name, colour }, i) => {
      const x0 = left + i * column, middle = x0 + column / 2;
      const exact = group[0][key].exact;
      svg('line', { x1: x0 + 10, x2: x0 + column - 10, y1: y(exact), y2: y(exact),
                    stroke: colour, 'stroke-width': 2, class: 'exact' }, picture);
      group.forEach((run, j) => {
        // Spread sideways by the run's place, so that equal costs stay apart.
        const dx = group.length === 1 ? 0 : ((j / (group.length - 1)) - 0.5) * (column - 40);
        svg('circle', { cx: middle + dx, cy: y(Number(run[key].observed)), r: 4, fill: colour,
                        'fill-opacity': 0.7, class: 'run' }, picture);
      });
      svg('text', { x: middle, y: height - bottom + 18, 'text-anchor': 'middle' }, picture)
        .textContent = name;
      svg('text', { x: middle, y: height - bottom + 36, 'text-anchor': 'middle',
                    class: 'cheapest' }, picture)
        .textContent = 'cheapest ' + cheapest[i] + ' of ' + group.length;
    });
  }
}

function showAssignment(assignment) {
  if (assignmentShown) return;
  assignmentShown = true;
  for (const [name, value] of Object.entries(assignment)) {
    const input = assignmentForm.elements.namedItem(name);
    if (input) input.value = value;
  }
}

function showJoin(urls) {
  document.getElementById('join-address').textContent = urls.join('  ');
}

async function poll() {
  try {
    const answer = await fetch('/teacher/state.json', { credentials: 'same-origin' });
    if (!answer.ok) throw new Error('the server answered ' + answer.status);
    const state = await answer.json();
    showSessions(state.sessions);
    showRuns(state.runs);
    showJoin(state.join);
    showAssignment(state.assignment);
    connection.textContent = '';
    document.body.dataset.polled = String(Number(document.body.dataset.polled || 0) + 1);
  } catch (error) {
    connection.textContent = 'The server cannot be reached (' + error.message + '); trying again.';
  }
}

document.getElementById('end-all').addEventListener('click', () => {
  if (window.confirm('End every session? Their files stay.')) post('/teacher/end-all').then(poll);
});

assignmentForm.addEventListener('submit', async (e) => {
  e.preventDefault();
  const answer = await post('/teacher/assignment', new URLSearchParams(new FormData(assignmentForm)));
  assignmentStatus.className = answer.ok ? '' : 'error';
  assignmentStatus.textContent = answer.ok ? 'Set: new sessions start with it.'
                                           : await answer.text();
});

poll();
setInterval(poll, PollMs);
