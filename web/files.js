// The trainee's files: every session of this browser's trainee, newest
// first, each with its start time and its files, as /files.json lists
// them.  The printer's raw bytes (lpt1.prn) come under a heading of their
// own, apart from the reports, pictures and PDFs a trainee wants.  Loaded
// by the session's page (which calls refreshFiles when its files change)
// and by the page a returning trainee sees; it lists at once either way.

export const RawPrinterFile = 'lpt1.prn';

// The sessions of a /files.json answer as the list shows them: for each,
// its files and its raw printer bytes apart, sessions without a file left
// out.  Newest first, as the server sends them.
export function groupFiles(listing) {
  const groups = [];
  for (const session of (listing && listing.sessions) || []) {
    const files = [], raw = [];
    for (const name of session.files || []) (name === RawPrinterFile ? raw : files).push(name);
    if (files.length === 0 && raw.length === 0) continue;
    groups.push({ id: session.id, started: session.started, current: !!session.current,
                  files, raw });
  }
  return groups;
}

// The URL of a file of a session: both parts escaped, so that any name
// stays one part of the path.
export function fileUrl(sessionId, name) {
  return '/files/' + encodeURIComponent(sessionId) + '/' + encodeURIComponent(name);
}

function startedText(seconds) {
  const when = new Date(seconds * 1000);
  return when.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
}

function fileList(sessionId, names) {
  const ul = document.createElement('ul');
  for (const name of names) {
    const li = document.createElement('li');
    const a = document.createElement('a');
    a.href = fileUrl(sessionId, name);
    a.textContent = name;  // text, never HTML: a name may hold anything
    a.download = name;
    li.appendChild(a);
    ul.appendChild(li);
  }
  return ul;
}

function show(box, groups) {
  box.textContent = '';
  if (groups.length === 0) {
    const p = document.createElement('p');
    p.className = 'none';
    p.textContent = 'none yet';
    box.appendChild(p);
    return;
  }
  for (const group of groups) {
    const section = document.createElement('section');
    section.className = 'session-files';
    section.dataset.session = group.id;
    const heading = document.createElement('h3');
    const time = document.createElement('time');
    time.dateTime = new Date(group.started * 1000).toISOString();
    time.textContent = startedText(group.started);
    heading.append('Session of ', time, group.current ? ' (this one)' : '');
    section.appendChild(heading);
    if (group.files.length > 0) section.appendChild(fileList(group.id, group.files));
    if (group.raw.length > 0) {
      const raw = document.createElement('h4');
      raw.textContent = 'raw printer bytes';
      section.append(raw, fileList(group.id, group.raw));
      section.lastChild.classList.add('raw');
    }
    box.appendChild(section);
  }
}

let fetching = false;
let again = false;

// Fetches the list and shows it in #files; a call while one is on its way
// fetches once more after it, so the last change is never missed.
export async function refreshFiles() {
  const box = document.getElementById('files');
  if (!box) return;
  if (fetching) {
    again = true;
    return;
  }
  fetching = true;
  try {
    do {
      again = false;
      const answer = await fetch('/files.json', { cache: 'no-store', credentials: 'same-origin' });
      if (answer.ok) show(box, groupFiles(await answer.json()));
    } while (again);
  } catch (e) {
    console.warn('korvelan: cannot list the files: ' + e);
  } finally {
    fetching = false;
  }
}

if (typeof document !== 'undefined') refreshFiles();
